#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace tovrin {

struct MemoryFile {
  Text contents;
  std::uint32_t attributes = 0;  // DosAttributes bits
};

// The DOS file system in memory: drives, directories in insertion order, files with their
// attributes and contents, and failures on demand. It behaves as the host file system does
// for the program: case-blind names, ordinary files, read-only files that stay, files whose
// attributes cannot be read or decoded that are found but stay, existing files opened for
// reading only, and a list file deleted only as the very file last opened by OpenOrCreateFile
// and only while it holds no bytes. Misuse of the double itself (a file in a directory that
// was never added, say) throws std::invalid_argument.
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
  bool Exists(const Text& dosPath) const;                 // file or directory, case-blind
  Text Contents(const Text& dosPath) const;               // of a file
  std::vector<Text> FileNames(const Text& dosDir) const;  // names of its files, directory order
  char CurrentDrive() const;
  Text CurrentDirectoryOf(char drive) const;  // "D:\MAIL"
  bool FileIsOpen() const;
  bool FileIsOpenReadOnly() const;  // open, and for reading only
  // Failure on demand: the n-th (from 1) next call of the named operation fails with code and
  // has no effect. FirstMatchingFile, which never fails, then gives empty text, as when the
  // host refuses to read the directory. CurrentDirectory and CloseFile cannot be made to fail.
  void FailOn(const std::string& operation, FailureCode code, int nth = 1);
  // A file that cannot be deleted for a reason other than read-only (in use, say).
  void SetUndeletable(const Text& dosPath, bool undeletable = true);
  // A file present that cannot be opened (held by another program).
  void SetUnopenable(const Text& dosPath, bool unopenable = true);
  // A write-protected disk: nothing can be created or deleted on it, files open read-only.
  void SetWriteProtected(char drive, bool writeProtected = true);
  // The file's DOS attributes as the raw user.DOSATTRIB value the host reads, decoded as the
  // host decodes it (they then replace the bits AddFile gave). A value that cannot be decoded
  // leaves the file unclassified: found, never deleted.
  void SetDosAttribValue(const Text& dosPath, const std::string& value);
  // A file whose DOS attributes cannot be read (the host refuses): found, never deleted.
  void SetAttributesUnreadable(const Text& dosPath, bool unreadable = true);

  // Every operation called, in order, with its argument as given: "SelectDrive(D)",
  // "ChangeDirectory(D:\MAIL)", "FirstMatchingFile(*.MSG)", "DeleteMatchingFiles(*.MSG)",
  // "OpenOrCreateFile(TOVRIN.BBS)", "FileLength", "CloseFile", "OpenTextFile(TOVRIN.BBS)",
  // "AtEndOfText", "ReadTextLine", "CurrentDirectory", "Start".
  std::vector<std::string> calls;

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

 private:
  struct Drive {
    bool present = false;
    bool notReady = false;
    bool writeProtected = false;
  };
  // A file or directory; parent holds the names of its directory as they are stored.
  struct Entry {
    DosPath parent;
    Text name;
    bool directory = false;
    MemoryFile file;
    bool undeletable = false;
    bool unopenable = false;
    std::uint64_t identity = 0;                 // never the same for two entries
    std::optional<std::string> dosAttribValue;  // the raw value, when one was given
    bool attributesUnreadable = false;
  };
  // What a search makes of a file, as on the host.
  enum class Kind { kNotFound, kOrdinary, kReadOnly, kUnclassified };
  // The list file OpenOrCreateFile opened last, and where.
  struct OpenedList {
    DosPath directory;
    std::uint64_t identity;
  };
  struct PlannedFailure {
    std::string operation;
    int callsLeft;
    FailureCode code;
  };
  struct OpenFile;

  Drive& DriveOf(char letter);
  const Drive& DriveOf(char letter) const;
  // The entry of that name in directory, the exact name first, then the first in byte order
  // of those that differ only in case; nullptr when there is none.
  const Entry* Find(const DosPath& directory, const Text& name) const;
  Entry* Find(const DosPath& directory, const Text& name);
  // The directory's path with the names as stored, or nothing when it does not exist.
  std::optional<DosPath> FindDirectory(const DosPath& path) const;
  DosPath Resolve(const Text& dosPath) const;
  const Entry& FileAt(const Text& dosPath) const;
  Entry& FileAt(const Text& dosPath);
  // The current directory of the current drive, or a failure when it cannot be reached.
  DosPath Here() const;
  void Record(const std::string& call);
  void FailIfPlanned(const std::string& operation);
  void Open(const Entry& file, bool readOnly);
  static Kind KindOf(const Entry& entry);
  Entry& NewEntry(const DosPath& parent, const Text& name, bool directory, MemoryFile file);
  void DeleteListFile(const DosPath& here, bool writeProtected);

  std::array<Drive, 26> drives_;
  CurrentDirectories current_;
  char currentDrive_ = 'C';
  std::vector<Entry> entries_;  // every file and directory, in insertion order
  std::vector<PlannedFailure> planned_;
  std::unique_ptr<OpenFile> open_;
  std::optional<OpenedList> openedList_;
  std::uint64_t nextIdentity_ = 1;
};

}  // namespace tovrin
