#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/text_reader.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace tovrin {

// The DOS file system over any host's primitives (dos_host.h): every rule of what is found,
// kept and deleted, written once. Hidden and system files are never found; a regular file
// whose attributes are read-only or cannot be read or decoded is found and stops the deletion;
// only regular files count; each file is classified and deleted before the next entry is read.
// Names are found exactly first, then as the first in byte order of those that differ only in
// case. Each drive has its own current directory, held open, and every search and deletion
// works on that open folder. The list file is deleted only as the very empty file that
// OpenOrCreateFile opened.
class PortableDosFiles : public DosFileSystem {
 public:
  // readerBuffer is the size of the buffer text files are read through.
  explicit PortableDosFiles(DosHost& host, std::size_t readerBuffer = 4096);
  ~PortableDosFiles() override;
  PortableDosFiles(const PortableDosFiles&) = delete;
  PortableDosFiles& operator=(const PortableDosFiles&) = delete;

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
  void Preview(DeletionWitness& witness) override { witness_ = &witness; }
  bool Previewing() const override { return witness_ != nullptr; }
  void Account(DeletionWitness* account) override { account_ = account; }

  // The current drive, and the current directory of a drive ("D:\MAIL"), as they stand.
  char CurrentDrive() const { return currentDrive_; }
  Text CurrentDirectoryOf(char drive) const;

 private:
  struct Drive {
    HostDrive host;
    std::unique_ptr<HostFolder> root;     // open while the drive is ready
    std::unique_ptr<HostFolder> current;  // its current directory
  };
  // What an entry is for a search: not found at all (hidden, system, not a regular file),
  // found and deletable, or found but kept, for the reason given; and what a preview says of
  // it, when it says anything (hidden or system, or why it is kept).
  struct Verdict {
    enum class Kind { kNotFound, kDeletable, kKept } kind = Kind::kNotFound;
    Failure reason{FailureCode::kAccessDenied, ""};
    std::optional<FileVerdict> told;
  };
  // The list file OpenOrCreateFile opened last: its folder, its name there, the file.
  struct OpenedList {
    HostIdentity directory;
    Text name;
    HostIdentity file;
  };
  // In a preview, the entries of one folder that the run would have deleted by now, by their
  // names as the folder's listing gives them.
  using Withheld = std::unordered_set<Text>;
  class FileSource;
  // The bytes of an empty file.
  struct NoBytes : ByteSource {
    std::size_t Read(char* buffer, std::size_t size) override;
  };

  Drive& PresentDrive(char letter);
  bool OpenRoot(Drive& drive);
  HostFolder& Here();
  std::unique_ptr<HostFolder> Enter(Drive& drive, const std::vector<Text>& names,
                                    std::vector<Text>& hostNames);
  std::optional<Text> FindName(HostFolder& folder, const Text& name);
  // In a preview: the entries of folder a run would have deleted by now, made when make is set;
  // nullptr outside a preview, when there are none, or when the host cannot say which folder it
  // is (then nothing is kept for it either).
  Withheld* WithheldIn(HostFolder& folder, bool make);
  // True when a name asked for (not listed) is one of them, as the host compares names.
  bool IsWithheld(const Withheld* gone, const Text& name);
  Verdict Classify(HostFolder& folder, const Text& name, const HostEntry* listed,
                   InspectFor purpose);
  // Deletes the entry name of folder that the last Classify for deletion held; in a preview,
  // tells what would become of it instead, fails where the deletion would, and keeps it in
  // gone when it would go.
  void DeleteHeld(HostFolder& folder, const Text& name, Withheld* gone);
  // In a preview: what the deletion of the entry held in folder would meet, from the host's
  // check of the entry and its check of the folder's flags, asked once a deletion.
  HostDeletionCheck ForeseeDeletion(HostFolder& folder);
  // Reads the listing on to its next entry whose name (in entryName_) matches pattern and is
  // not in gone; false at its end. Fails (unreadable) when the rest of the entries cannot be
  // read.
  bool NextMatch(HostListing& listing, const Text& pattern, HostEntry& entry,
                 FailureCode unreadable, const Withheld* gone);
  // In a preview: tells the witness of a file a deletion meets that is not deleted.
  void Tell(const Text& name, const Verdict& verdict);
  // In a preview, after a stop: tells the rest of the listing's matches as not reached.
  void TellUnreached(HostListing& listing, const Text& pattern, const Withheld* gone);
  void DeleteListFile(HostFolder& folder, const Text& pattern);
  void TakeOpenFile(std::unique_ptr<HostFile> file);
  // Forgets the last search's listing.
  void ForgetSearch();

  DosHost& host_;
  std::size_t readerBuffer_;
  std::array<Drive, 26> drives_;
  // The listing of the last search, while nothing else has been asked since: the deletion that
  // follows it in the same folder starts from what the search read.
  std::unique_ptr<HostListing> searched_;
  HostFolder* searchedFolder_ = nullptr;
  CurrentDirectories names_;  // each drive's current directory below its root, as the host has it
  char currentDrive_ = 'C';

  std::unique_ptr<HostFile> file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<TextReader> reader_;
  std::optional<OpenedList> openedList_;

  DeletionWitness* witness_ = nullptr;  // a preview's: nothing is changed while it is set
  DeletionWitness* account_ = nullptr;  // told what became of each file, in a run as well
  bool previewMissingList_ = false;     // a preview's stand-in for a list a run would create
  bool previewListUnlessRefused_ = false;
  NoBytes nothing_;
  // A preview's deletions so far, by the host's identity of their folder, so that the same
  // folder reached by another path or drive is the same.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, Withheld> withheld_;

  std::optional<HostDeletionCheck> folderCheck_;  // of the folder a deletion works in
  HostFacts facts_;  // scratch space, so that a search makes no allocation for each entry
  Text entryName_;
};

// The DOS failure for a host's refusal; missing is the number for a name that is not there.
Failure FailureFor(HostError error, FailureCode missing, std::string where);
// The host's refusal in a few words ("permission denied"); missing says whether a name that is
// not there was a file's (kFileNotFound) or a folder's.
std::string HostReason(HostError error, FailureCode missing);

}  // namespace tovrin
