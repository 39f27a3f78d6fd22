#pragma once

#include <cstdint>

#include "platform/text.h"

namespace tovrin {

// The list file, looked for in the directory the run starts in.
inline constexpr char kListFileName[] = "TOVRIN.BBS";

// What a deletion would do with one file it meets, as a preview tells it.
enum class FileVerdict {
  kDeleted,               // it goes
  kDeletedUnlessRefused,  // it goes, unless the host refuses what could not be asked first
  kHidden,                // kept: hidden, never seen
  kSystem,                // kept: system, never seen
  kReadOnly,              // kept, and the deletion stops here
  kAttributesUnreadable,  // kept, and the deletion stops here
  kInUse,                 // kept, and the deletion stops here
  kRefused,               // kept: the host refuses it; the deletion stops here
  kFolderNotWritable,     // kept: the user may not write its folder; the deletion stops here
  kReadOnlyFileSystem,    // kept: a read-only mount; the deletion stops here
  kImmutable,             // kept: marked immutable; the deletion stops here
  kAppendOnly,            // kept: marked append-only; the deletion stops here
  kFolderImmutable,       // kept: its folder is marked immutable; the deletion stops here
  kFolderAppendOnly,      // kept: its folder is marked append-only; the deletion stops here
  kNotReached,            // kept: after a stop
  // Entries that match but are no file, passed over as the run passes over them.
  kPassedOverFolder,
  kPassedOverLink,
  kPassedOverFifo,
  kPassedOverDevice,
  kPassedOverSocket,
  kPassedOverNotAFile,  // the host does not say what it is
};

// True for a verdict at which the deletion stops.
inline bool StopsDeletion(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kDeleted:
    case FileVerdict::kDeletedUnlessRefused:
    case FileVerdict::kHidden:
    case FileVerdict::kSystem:
    case FileVerdict::kNotReached:
    case FileVerdict::kPassedOverFolder:
    case FileVerdict::kPassedOverLink:
    case FileVerdict::kPassedOverFifo:
    case FileVerdict::kPassedOverDevice:
    case FileVerdict::kPassedOverSocket:
    case FileVerdict::kPassedOverNotAFile:
      return false;
    default:
      return true;
  }
}

// Told, during a preview, what would happen where a run changes something.
class DeletionWitness {
 public:
  virtual ~DeletionWitness() = default;
  // A file a deletion meets, in the order it meets them, with what would become of it (and
  // each matching entry that is no file, as passed over).
  virtual void Met(const Text& name, FileVerdict verdict) = 0;
  // The directory just made current is this folder of the host's ("/srv/bbs/mail").
  virtual void Entered(const Text& hostFolder) = 0;
  // The list file is missing: a run would create it empty and delete it again (created is
  // false when the host may refuse the creation, which could not be asked first).
  virtual void ListMissing(bool created) = 0;
};

// The DOS file system as the program sees it: 26 drive letters, a current drive, a current
// directory on each drive, one open file at a time. Every operation that fails raises a
// Failure; none returns an error code. "Ordinary file": a regular file that is neither hidden
// nor system (never a directory, link, device, FIFO or socket). A regular file whose attributes
// cannot be read or decoded may be hidden or system for all anyone knows: it counts as found
// and can never be deleted.
class DosFileSystem {
 public:
  virtual ~DosFileSystem() = default;

  // Reads the drive mapping and takes the current directory as the home drive and directory.
  // Fails (kBrokenInstallation) for a mapping that cannot be used or a current directory that no
  // drive holds or that cannot be written in DOS form. Called once, before anything else.
  virtual void Start() = 0;

  // The current directory of the current drive: "C:\" for a root, "C:\BBS\MAIL" below it.
  // Never fails.
  virtual Text CurrentDirectory() = 0;

  // Opens the named file of the current directory (found without regard to case) for reading
  // only, never for writing; creates a missing one empty, as the program's own file (its
  // owner may read and write it whatever the host's defaults). Fails when it cannot be opened
  // for reading (a directory, a device, refused), or is missing and cannot be created.
  virtual void OpenOrCreateFile(const Text& name) = 0;
  // The length in bytes of the open file. Fails (kFileNotOpen) when no file is open.
  virtual std::int32_t FileLength() = 0;
  // Closes the open file; does nothing when none is open. Never fails.
  virtual void CloseFile() = 0;

  // Opens the named file of the current directory for reading, as a DOS text file. Fails when
  // it is missing or cannot be opened.
  virtual void OpenTextFile(const Text& name) = 0;
  // True when no byte is left or the next is a Ctrl-Z; consumes nothing. Fails when no file is
  // open or it cannot be read.
  virtual bool AtEndOfText() = 0;
  // The next line, without its line end. Fails when nothing is left, the line is longer than
  // 32750 characters, or the file cannot be read.
  virtual Text ReadTextLine() = 0;

  // Deletes, in the directory's own order, each ordinary file of the current directory that
  // matches pattern. Fails when none matches, or at the first that cannot be deleted (read-only,
  // attributes unknown, refused by the host), leaving it and the later ones in place. The list
  // file's name deletes only the very file OpenOrCreateFile opened last in this directory, and
  // only while it holds no bytes; fails for any other.
  virtual void DeleteMatchingFiles(const Text& pattern) = 0;

  // Makes the drive of the first character (a to z as A to Z) current. Fails (kInvalidDrive)
  // for an empty text or a character that is no letter; a letter without a drive does not fail.
  virtual void SelectDrive(const Text& drive) = 0;
  // Makes path the current directory of the drive it names (of the current drive when it names
  // none). Fails for a wildcard or NUL in path, ".." above a root, a drive that is not present
  // or not ready, or a directory that does not exist.
  virtual void ChangeDirectory(const Text& path) = 0;
  // The name of the first ordinary file (or file of unknown attributes) of the current directory
  // that matches pattern, or empty text when there is none. Fails (kAccessDenied, kReadFault)
  // when the directory's entries cannot be read: that is no proof that none is there.
  virtual Text FirstMatchingFile(const Text& pattern) = 0;

  // From now on a preview: nothing is deleted, created or changed. Every operation decides as
  // it would and fails where it would; where it would delete, it tells witness instead what
  // would become of each file (every matching file, the hidden and system ones too, every
  // matching entry that is no file as passed over, and after a stop the rest as not reached),
  // and a missing list file is told, never created. What it would delete it keeps in mind:
  // every later look at that folder passes over it, as the run would find it gone. Called
  // before Start. Never fails.
  virtual void Preview(DeletionWitness& witness) = 0;
  // True once Preview has been called: nothing will be changed.
  virtual bool Previewing() const = 0;
  // From now on (until called with nullptr) tells account what became of each matching file a
  // search or a deletion meets, as a preview tells its witness: each file deleted as deleted,
  // the hidden and system ones, the one kept, and after a stop the rest as not reached (found
  // by listing on, which inspects and deletes nothing). Changes nothing else. Never fails.
  virtual void Account(DeletionWitness* account) = 0;
};

}  // namespace tovrin
