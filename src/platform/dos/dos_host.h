#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace tovrin {

// The host's file primitives, under the one portable DOS file system (portable_dos_files.h).
// A host (linux/, windows/, the in-memory double of the tests) lists, inspects, opens and
// deletes what it is told and says what happened; it decides nothing. What counts as found,
// what may be deleted, case variants, the list file, drives and current directories and the
// DOS failure numbers are all decided above it, once, for every host.

// Why the host refused, fine enough to tell the cases apart.
enum class HostError {
  kNone,            // it was done
  kNotFound,        // no such file or folder
  kNotAFolder,      // a name on the way, or the one asked for, is not a folder
  kLinkLoop,        // too many symbolic links on the way
  kBadName,         // the host cannot take the name (too long, a character it refuses)
  kNotAFile,        // a folder, device, FIFO or socket where a file was asked for
  kDenied,          // permission denied
  kWriteProtected,  // a read-only file system or write-protected disk
  kInUse,           // held by another program
  kExists,          // a new file's name is taken
  kNoSpace,         // the disk, quota or folder is full
  kNotReady,        // the drive or medium is not there now
  kIo,              // the device failed to read or write
  kNotSupported,    // the file system has no such thing
  kOther,           // anything else
};

// An open folder, an open file, a listing: what they hold is the host's own. Only the host
// that made one takes it back; it is closed when destroyed.
class HostFolder {
 public:
  virtual ~HostFolder() = default;
};
class HostFile {
 public:
  virtual ~HostFile() = default;
};
class HostListing {
 public:
  virtual ~HostListing() = default;
};

// Which file or folder it is: device and inode on Linux; volume, index and creation time on
// Windows. Equal only for the very same one.
struct HostIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t created = 0;
  bool operator==(const HostIdentity&) const = default;
};

// What a listing says an entry is, without looking at the entry itself.
enum class HostType : unsigned char {
  kUnknown,   // it does not say
  kFile,      // a regular file
  kNotAFile,  // a folder, link, device or anything else that is never a file to delete
};

// What an entry that is not a regular file is, where the host says.
enum class HostOther : unsigned char {
  kUnknown,  // it does not say
  kFolder,
  kLink,  // a symbolic link, or on Windows any reparse point
  kFifo,
  kDevice,
  kSocket,
};

// One entry of a listing. name stays valid until the next NextEntry on that listing.
struct HostEntry {
  std::string_view name;
  HostType type = HostType::kUnknown;
  HostOther other = HostOther::kUnknown;  // with kNotAFile, what it is
  bool hidden = false;                    // by the host's own convention (a leading dot on Linux)
};

// What Inspect is asked for; a host may open the entry differently for each.
enum class InspectFor {
  kLookup,        // only whether the name is there and what it is
  kSearch,        // everything a search needs; nothing is to be deleted
  kDeletion,      // everything, and the entry held ready for DeleteInspected
  kListDeletion,  // as kDeletion, for the list file (no one may write to it meanwhile)
};

// What Inspect found out about one entry.
struct HostFacts {
  enum class What { kGone, kFile, kOther, kUnknown };
  enum class Attributes { kNone, kBits, kRecord, kUnreadable };
  enum class Deletable { kYes, kInUse, kRefused };

  What what = What::kGone;  // a regular file, anything else, not there, or not to be told
  HostOther other = HostOther::kUnknown;  // with kOther, what it is
  bool hidden = false;                    // by the host's own convention
  // The DOS attributes: the file has none; the host keeps them itself (bits); the host keeps
  // them as a user.DOSATTRIB record (record, to be decoded above); or they cannot be read.
  // Read for a regular file only, and not for kLookup.
  Attributes attributes = Attributes::kNone;
  std::uint32_t bits = 0;   // with kBits, DosAttributes bits
  std::string_view record;  // with kRecord; valid until the next Inspect
  bool readOnly = false;    // by the host's own mode (the owner may not write it)
  // Hidden and system as the host's own mode shows them, where the host is set to read them so
  // (a file server's mapping to execute bits): DosAttributes bits, added to the attributes.
  std::uint32_t modeBits = 0;
  Deletable deletable = Deletable::kYes;  // for kDeletion and kListDeletion: may it go now
  HostError refusal = HostError::kNone;   // why not, when it may not
  // Why what is kUnknown or attributes kUnreadable (kNotFound when the attribute read says
  // the file is gone, which the host does not take for proof).
  HostError error = HostError::kNone;
  std::uint64_t size = 0;  // of a regular file
  HostIdentity identity;   // of a regular file
};

// What a deletion of an entry would meet that only a deletion shows, as far as the host can
// tell without deleting anything.
enum class HostDeletionCheck {
  kAllowed,             // nothing the host can see stands in its way
  kUnknown,             // the host cannot tell: it may refuse when the time comes
  kFolderNotWritable,   // the user may not write the folder it is in
  kReadOnlyFileSystem,  // the folder's file system is mounted read-only
  kImmutable,           // the file is marked immutable
  kAppendOnly,          // the file is marked append-only
  kFolderImmutable,     // the folder it is in is marked immutable
  kFolderAppendOnly,    // the folder it is in is marked append-only
  kInUse,               // another program holds it so that it cannot go now
};

// What the host has for a drive letter.
struct HostDrive {
  bool present = false;  // a drive the host has, or one a TOVRIN_DRIVE_<letter> setting maps
  bool mapped = false;   // mapped by a setting
};

// Where the run started, and each drive's root, written one way: as names from the top of
// the host's tree ("/" on Linux; a volume on Windows, "C:" being its first name).
struct HostStartWay {
  std::vector<Text> start;
  // Each drive's root written the same way; nothing for a drive this way does not cover.
  std::array<std::optional<std::vector<Text>>, 26> roots;
};

// Every way the host writes where the run started, the surest first (links resolved), and
// which folder it is, when the host can tell.
struct HostStart {
  std::vector<HostStartWay> ways;
  std::optional<HostIdentity> identity;
};

class DosHost {
 public:
  virtual ~DosHost() = default;

  // Reads the host's settings and drives: which of the 26 letters (index 0 is A) have a
  // drive. Fails (false, with words for the user in why) for a setting that cannot be used or
  // something the host lacks that the program needs. Called first, once for each Start.
  virtual bool ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) = 0;
  // Where the run started (the folder current when the process began, or the one the host
  // was given). Fails (false, with words in why) when it cannot be found.
  virtual bool FindStart(HostStart& start, std::string& why) = 0;
  // True when the host takes two names of a path as the same (case-blind on Windows).
  virtual bool SameName(std::string_view a, std::string_view b) = 0;

  // Opens the root of a present drive as a folder that has been entered. Fails (kNotReady,
  // kNotFound, kDenied) when it cannot be opened or entered now.
  virtual HostError OpenRoot(char letter, std::unique_ptr<HostFolder>& root) = 0;
  // Opens the folder below base that names leads to, each name exact, in one call where the
  // host can; symbolic links on the way are followed; no names opens base once more. The
  // folder must be searchable (entered); it is also readable for listing where the host
  // allows. ownNames gets the names as the folders have them. Fails (kNotFound, whichever name
  // is missing; kNotAFolder; kDenied; kLinkLoop; kBadName) leaving folder and ownNames as
  // they were.
  virtual HostError OpenFolder(HostFolder& base, const std::vector<Text>& names,
                               std::unique_ptr<HostFolder>& folder,
                               std::vector<Text>& ownNames) = 0;
  // Which folder it is. Fails (kIo, kOther) when the host cannot say.
  virtual HostError FolderIdentity(HostFolder& folder, HostIdentity& identity) = 0;
  // Where the folder is, written as the host writes paths for its user ("/srv/bbs/mail",
  // "D:\BBS\MAIL"), with each name as the folder has it. Fails (kOther) when it cannot say.
  virtual HostError FolderPath(HostFolder& folder, std::string& path) = 0;

  // Starts a listing of the folder's entries from its first, in the folder's own order,
  // without "." and "..". Fails (kDenied) when its entries cannot be read, (kNotFound) when
  // the folder is gone or no longer where it was entered. An empty folder lists nothing.
  virtual HostError OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) = 0;
  // Starts listing, which this host made for folder, again from the folder's first entry (an
  // empty listing: starts a new one). Where the host still holds the first entries it read, it
  // gives those again without reading them anew, so entries that came or went since may be
  // given as they were. Fails as OpenListing, leaving listing empty.
  virtual HostError RestartListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) {
    listing.reset();
    return OpenListing(folder, listing);
  }
  // The next entry, read only now: atEnd is set after the last. Fails (kIo, kOther) when the
  // rest of the entries cannot be read.
  virtual HostError NextEntry(HostListing& listing, HostEntry& entry, bool& atEnd) = 0;

  // Looks at the entry name (exact) inside folder itself, never what a link leads to. listed
  // is the listing's entry when the name came from one, nullptr for a name asked for. Never
  // fails: what cannot be learned is said in facts. For kDeletion and kListDeletion a regular
  // file is held until the next Inspect, for DeleteInspected; nothing else is ever held.
  virtual void Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
                       InspectFor purpose, HostFacts& facts) = 0;
  // Deletes the entry the last Inspect for deletion held: that very entry, never a link's
  // target. Fails (kNotFound) when it is gone already, (kDenied, kInUse, kWriteProtected)
  // when the host refuses, (kOther) when nothing is held.
  virtual HostError DeleteInspected() = 0;
  // What a deletion in folder would meet, asked without deleting or changing anything: of the
  // entry the last Inspect for deletion held there when held is true; of a new entry's
  // creation there (no entry in mind) when held is false. Keeps what is held. Never fails.
  virtual HostDeletionCheck CheckDeletion(HostFolder& folder, bool held) = 0;
  // What the folder itself would refuse to every deletion in it, asked without changing
  // anything: kFolderImmutable or kFolderAppendOnly for its flags, kAllowed when it has none
  // (or the host has no such flags), kUnknown when they cannot be read. Never fails.
  virtual HostDeletionCheck CheckFolderDeletion(HostFolder& folder) = 0;

  // Opens the regular file name (exact) inside folder for reading only, never waiting (for a
  // FIFO, a device), following a link. Fails (kNotFound; kNotAFile; kDenied, kInUse).
  virtual HostError OpenFileForReading(HostFolder& folder, std::string_view name,
                                       std::unique_ptr<HostFile>& file) = 0;
  // Creates name (exact) inside folder as a new empty file that its owner may read and write,
  // and opens it for reading. Fails (kExists, also for a link of that name; kWriteProtected;
  // kDenied; kNoSpace).
  virtual HostError CreateEmptyFile(HostFolder& folder, std::string_view name,
                                    std::unique_ptr<HostFile>& file) = 0;
  // Reads up to size bytes from where the file stands; got is 0 at its end. Fails (kIo).
  virtual HostError ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) = 0;
  // The open file's length in bytes. Fails (kIo, kOther).
  virtual HostError FileLength(HostFile& file, std::uint64_t& length) = 0;
  // Which file it is. Fails (kIo, kOther).
  virtual HostError FileIdentity(HostFile& file, HostIdentity& identity) = 0;
};

}  // namespace tovrin
