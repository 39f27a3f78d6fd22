#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/memory_dos_host.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/portable_dos_files.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace tovrin {

// The DOS file system in memory: the program's own rules (PortableDosFiles) over a
// MemoryDosHost, with set-up and inspection for the tests. The set-up and inspection helpers
// take full paths ("D:\MAIL\NET", "\" between names) that name each entry exactly as it was
// added: they find nothing by the program's rules, which only the operations apply. Misuse of
// the double itself (a file in a directory that was never added, a relative path) throws
// std::invalid_argument. The rules start by themselves at the first call when Start is not
// called first. Calls are recorded and made to fail by a FaultyDosFiles put in front of it.
class MemoryDosFiles : public DosFileSystem {
 public:
  MemoryDosFiles();
  ~MemoryDosFiles() override;

  // Drives: a drive is present only once added; a present drive can be marked not ready.
  void AddDrive(char letter);
  void SetDriveNotReady(char letter, bool notReady = true);
  // Creates the directory and its parents (their drive must have been added). Path "D:\MAIL\NET".
  void AddDirectory(const Text& dosPath);
  // Creates or replaces a file (same name, same case); its directory must exist. Directory
  // order = insertion order.
  void AddFile(const Text& dosPath, const Text& contents = "", std::uint32_t attributes = 0);
  // Current drive and directory before Start (the home). Default C:\ with drive C present.
  void SetCurrent(const Text& dosPath);
  bool Exists(const Text& dosPath) const;                 // file or directory
  Text Contents(const Text& dosPath) const;               // of a file
  std::vector<Text> FileNames(const Text& dosDir) const;  // names of its files, directory order
  char CurrentDrive() const;
  Text CurrentDirectoryOf(char drive) const;  // "D:\MAIL"
  bool FileIsOpen() const;
  bool FileIsOpenReadOnly() const;  // open, and for reading only
  // A file that cannot be deleted for a reason other than read-only (in use, say).
  void SetUndeletable(const Text& dosPath, bool undeletable = true);
  // A file present that cannot be opened (held by another program).
  void SetUnopenable(const Text& dosPath, bool unopenable = true);
  // A write-protected disk: nothing can be created or deleted on it, files open read-only.
  void SetWriteProtected(char drive, bool writeProtected = true);
  // The file's DOS attributes as the raw user.DOSATTRIB value the host reads (it then replaces
  // the bits AddFile gave). A value that cannot be decoded leaves the file unclassified: found,
  // never deleted.
  void SetDosAttribValue(const Text& dosPath, const std::string& value);
  // A file whose DOS attributes cannot be read (the host refuses): found, never deleted.
  void SetAttributesUnreadable(const Text& dosPath, bool unreadable = true);
  // A file whose attribute read says it is not there, though it is (some FUSE and network
  // file systems): found, never deleted.
  void SetAttributesSayGone(const Text& dosPath, bool sayGone = true);
  // A file whose length the host gives as 0 whatever it holds (some FUSE, network and /proc-like
  // file systems).
  void SetLengthReadsZero(const Text& dosPath, bool readsZero = true);
  // A file that opens but whose bytes cannot be read.
  void SetReadFails(const Text& dosPath, bool fails = true);
  // A file the host marks immutable: found and deletable by its attributes, refused by the host.
  void SetImmutable(const Text& dosPath, bool immutable = true);
  // A directory (not a root) the user may not write: nothing in it can be deleted or created.
  void SetWriteDenied(const Text& dosDir, bool denied = true);
  // A file or directory (not a root) the host marks append-only: the file cannot be deleted,
  // nor anything in the directory.
  void SetAppendOnly(const Text& dosPath, bool appendOnly = true);
  // A directory (not a root) the host marks immutable: nothing in it can be deleted or created.
  void SetFolderImmutable(const Text& dosDir, bool immutable = true);
  // An entry that is neither file nor directory (a link, a FIFO, a device, a socket); its
  // directory must exist.
  void AddSpecial(const Text& dosPath, HostOther kind);

  // The primitives under the rules, and a host to put between them (a FaultyDosHost over
  // host(), say); call before the first operation.
  MemoryDosHost& host() { return host_; }
  void RouteThrough(DosHost& host);

  void Start() override;
  Text CurrentDirectory() override;
  void OpenOrCreateFile(const Text& name) override;
  std::int32_t FileLength() override;
  void CloseFile() override;
  void OpenTextFile(const Text& name) override;
  bool AtEndOfText() override;
  Text ReadTextLine() override;
  void DeleteMatchingFiles(const Text& pattern) override;
  void SelectDrive(const Text& drive) override;
  void ChangeDirectory(const Text& path) override;
  Text FirstMatchingFile(const Text& pattern) override;
  void Preview(DeletionWitness& witness) override;
  bool Previewing() const override;
  // Not recorded: the run asks for it before anything else.
  void Account(DeletionWitness* account) override;

 private:
  using Entry = MemoryDosHost::Entry;

  MemoryDosHost::Drive& DriveOf(char letter);
  const MemoryDosHost::Drive& DriveOf(char letter) const;
  // The entry the path names exactly, or nullptr; nullptr for a root too.
  const Entry* At(const DosPath& path) const;
  // True when the path is a root of a present drive or a directory that was added.
  bool IsDirectory(const DosPath& path) const;
  const Entry& FileAt(const Text& dosPath) const;
  Entry& FileAt(const Text& dosPath);
  const Entry& DirectoryAt(const Text& dosPath) const;
  Entry& DirectoryEntry(const Text& dosDir);
  // Starts the rules when nothing has.
  void Enter();

  MemoryDosHost host_;
  std::unique_ptr<PortableDosFiles> files_;
  bool started_ = false;
  DeletionWitness* witness_ = nullptr;
};

}  // namespace tovrin
