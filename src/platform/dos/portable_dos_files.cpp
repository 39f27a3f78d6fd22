#include "platform/dos/portable_dos_files.h"

#include <climits>
#include <utility>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_pattern.h"
#include "platform/settings.h"

namespace tovrin {
namespace {

[[noreturn]] void Broken(std::string words) {
  throw Failure{FailureCode::kBrokenInstallation, std::move(words)};
}

// A name the host can take as one name inside a folder.
bool IsPlainName(const Text& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == Text::npos;
}

// A name of a file in the current directory, as the list file is named.
bool IsFileName(const Text& name) {
  return IsPlainName(name) && !HasWildcard(name) && name.find_first_of("\\:") == Text::npos;
}

// True when the names of root begin the names of path, as the host compares names.
bool Holds(DosHost& host, const std::vector<Text>& root, const std::vector<Text>& path) {
  if (root.size() > path.size()) return false;
  for (std::size_t i = 0; i < root.size(); ++i) {
    if (!host.SameName(root[i], path[i])) return false;
  }
  return true;
}

// The failure for a listing that cannot be started or read on.
Failure ListingFailure(HostError error) {
  switch (error) {
    case HostError::kNotFound:
    case HostError::kNotAFolder:
      return Failure{FailureCode::kPathNotFound, "the directory is no longer where it was entered",
                     "the folder is no longer where it was entered"};
    case HostError::kNotReady:
      return Failure{FailureCode::kDriveNotReady, "drive is not ready", "drive not ready"};
    default:
      return Failure{
          FailureCode::kAccessDenied, "cannot read the directory",
          "entries cannot be read (" + HostReason(error, FailureCode::kPathNotFound) + ")"};
  }
}

// What a deletion would meet, as a preview's verdict of a file it would delete.
FileVerdict Foreseen(HostDeletionCheck check) {
  switch (check) {
    case HostDeletionCheck::kAllowed:
      return FileVerdict::kDeleted;
    case HostDeletionCheck::kUnknown:
      return FileVerdict::kDeletedUnlessRefused;
    case HostDeletionCheck::kFolderNotWritable:
      return FileVerdict::kFolderNotWritable;
    case HostDeletionCheck::kReadOnlyFileSystem:
      return FileVerdict::kReadOnlyFileSystem;
    case HostDeletionCheck::kImmutable:
      return FileVerdict::kImmutable;
    case HostDeletionCheck::kAppendOnly:
      return FileVerdict::kAppendOnly;
    case HostDeletionCheck::kFolderImmutable:
      return FileVerdict::kFolderImmutable;
    case HostDeletionCheck::kFolderAppendOnly:
      return FileVerdict::kFolderAppendOnly;
    case HostDeletionCheck::kInUse:
      return FileVerdict::kInUse;
  }
  return FileVerdict::kDeletedUnlessRefused;
}

// True when a listed name is one of the entries a preview keeps as deleted.
bool Kept(const std::unordered_set<Text>* gone, const Text& name) {
  return gone != nullptr && !gone->empty() && gone->count(name) != 0;
}

// What a preview says of a matching entry that is no file.
FileVerdict PassedOver(HostOther other) {
  switch (other) {
    case HostOther::kFolder:
      return FileVerdict::kPassedOverFolder;
    case HostOther::kLink:
      return FileVerdict::kPassedOverLink;
    case HostOther::kFifo:
      return FileVerdict::kPassedOverFifo;
    case HostOther::kDevice:
      return FileVerdict::kPassedOverDevice;
    case HostOther::kSocket:
      return FileVerdict::kPassedOverSocket;
    case HostOther::kUnknown:
      break;
  }
  return FileVerdict::kPassedOverNotAFile;
}

// The host's refusal a deletion would meet, as the failure its refusal would raise.
Failure ForeseenFailure(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kFolderNotWritable:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file",
                     "permission denied (the folder cannot be written)"};
    case FileVerdict::kReadOnlyFileSystem:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file", "read-only file system"};
    case FileVerdict::kImmutable:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file",
                     "operation not permitted (the file is immutable)"};
    case FileVerdict::kAppendOnly:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file",
                     "operation not permitted (the file is append-only)"};
    case FileVerdict::kFolderImmutable:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file",
                     "operation not permitted (the folder is immutable)"};
    case FileVerdict::kFolderAppendOnly:
      return Failure{FailureCode::kAccessDenied, "cannot delete the file",
                     "operation not permitted (the folder is append-only)"};
    default:
      return Failure{FailureCode::kAccessDenied, "file is in use", "in use by another program"};
  }
}

}  // namespace

std::string HostReason(HostError error, FailureCode missing) {
  switch (error) {
    case HostError::kNone:
      return {};
    case HostError::kNotFound:
      return missing == FailureCode::kFileNotFound ? "no such file" : "no such folder";
    case HostError::kNotAFolder:
      return "not a folder";
    case HostError::kLinkLoop:
      return "too many symbolic links";
    case HostError::kBadName:
      return "a name the host cannot take";
    case HostError::kNotAFile:
      return "not a file";
    case HostError::kDenied:
      return "permission denied";
    case HostError::kWriteProtected:
      return "read-only file system";
    case HostError::kInUse:
      return "in use by another program";
    case HostError::kExists:
      return "the name is taken";
    case HostError::kNoSpace:
      return "no space left";
    case HostError::kNotReady:
      return "drive not ready";
    case HostError::kIo:
      return "the device failed";
    case HostError::kNotSupported:
      return "not supported by the file system";
    case HostError::kOther:
      break;
  }
  return "the host refused";
}

Failure FailureFor(HostError error, FailureCode missing, std::string where) {
  std::string reason = HostReason(error, missing);
  switch (error) {
    case HostError::kNotFound:
    case HostError::kNotAFolder:
    case HostError::kLinkLoop:
    case HostError::kBadName:
      return Failure{missing, std::move(where), std::move(reason)};
    case HostError::kNotAFile:
    case HostError::kDenied:
    case HostError::kWriteProtected:
    case HostError::kInUse:
    case HostError::kExists:
    case HostError::kNoSpace:
      return Failure{FailureCode::kAccessDenied, std::move(where), std::move(reason)};
    case HostError::kNotReady:
      return Failure{FailureCode::kDriveNotReady, std::move(where), std::move(reason)};
    case HostError::kNone:
    case HostError::kIo:
    case HostError::kNotSupported:
    case HostError::kOther:
      break;
  }
  return Failure{FailureCode::kGeneralFailure, std::move(where), std::move(reason)};
}

// Reads the open file for the text reader.
class PortableDosFiles::FileSource : public ByteSource {
 public:
  FileSource(DosHost& host, HostFile& file) : host_(host), file_(file) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    if (size > 0 && peeked_) {
      buffer[0] = *peeked_;
      peeked_.reset();
      return 1;
    }
    std::size_t got = 0;
    if (host_.ReadFile(file_, buffer, size, got) != HostError::kNone) {
      throw Failure{FailureCode::kReadFault, "cannot read the file"};
    }
    return got;
  }

  // True when a byte is left to read; the byte is kept for Read. Fails (kReadFault) when the
  // file cannot be read.
  bool HasByte() {
    if (peeked_) return true;
    char byte = 0;
    if (Read(&byte, 1) == 0) return false;
    peeked_ = byte;
    return true;
  }

 private:
  DosHost& host_;
  HostFile& file_;
  std::optional<char> peeked_;
};

std::size_t PortableDosFiles::NoBytes::Read(char*, std::size_t) { return 0; }

PortableDosFiles::PortableDosFiles(DosHost& host, std::size_t readerBuffer)
    : host_(host), readerBuffer_(readerBuffer) {}

PortableDosFiles::~PortableDosFiles() = default;

void PortableDosFiles::Start() {
  ForgetSearch();
  CloseFile();
  openedList_.reset();
  previewMissingList_ = false;
  withheld_.clear();
  for (Drive& drive : drives_) drive = Drive{};
  for (std::vector<Text>& names : names_) names.clear();
  currentDrive_ = 'C';

  std::array<HostDrive, 26> hostDrives;
  std::string why;
  if (!host_.ReadDrives(hostDrives, why)) Broken(why);
  for (std::size_t i = 0; i < drives_.size(); ++i) drives_[i].host = hostDrives[i];
  HostStart start;
  if (!host_.FindStart(start, why)) Broken(why);

  // The home: the drive whose root holds the start folder, the longest such root, in the
  // surest way the host writes them that has one.
  std::size_t home = drives_.size();
  for (const HostStartWay& way : start.ways) {
    for (std::size_t i = 0; i < drives_.size(); ++i) {
      if (!drives_[i].host.present || !way.roots[i] || !Holds(host_, *way.roots[i], way.start)) {
        continue;
      }
      if (home == drives_.size() || way.roots[i]->size() > way.roots[home]->size()) home = i;
    }
    if (home != drives_.size()) break;
  }
  if (home == drives_.size()) {
    Broken("the current directory is on no drive (set TOVRIN_DRIVE_<letter>)");
  }
  const char letter = static_cast<char>('A' + home);
  Drive& drive = drives_[home];
  if (!OpenRoot(drive)) Broken(kDriveSettingPrefix + std::string(1, letter) + " cannot be opened");

  // The names below that root, each way that puts the start folder on it, until one leads to
  // the start folder itself.
  for (const HostStartWay& way : start.ways) {
    if (!way.roots[home] || !Holds(host_, *way.roots[home], way.start)) continue;
    const std::vector<Text> names(
        way.start.begin() + static_cast<std::ptrdiff_t>(way.roots[home]->size()), way.start.end());
    for (const Text& name : names) {
      if (name.find_first_of("\\*?:") != Text::npos) {
        Broken("the current directory holds a name DOS cannot write");
      }
    }
    try {
      std::vector<Text> hostNames;
      std::unique_ptr<HostFolder> entered = Enter(drive, names, hostNames);
      HostIdentity identity;
      if (start.identity && (host_.FolderIdentity(*entered, identity) != HostError::kNone ||
                             identity != *start.identity)) {
        continue;
      }
      drive.current = std::move(entered);
      names_[home] = std::move(hostNames);
      currentDrive_ = letter;
      return;
    } catch (const Failure&) {
      // Entered the next way, or not at all.
    }
  }
  Broken("the current directory cannot be entered");
}

bool PortableDosFiles::OpenRoot(Drive& drive) {
  if (drive.root) return true;
  const char letter = static_cast<char>('A' + (&drive - drives_.data()));
  std::unique_ptr<HostFolder> root;
  if (host_.OpenRoot(letter, root) != HostError::kNone) return false;
  std::unique_ptr<HostFolder> current;
  std::vector<Text> ownNames;
  if (host_.OpenFolder(*root, {}, current, ownNames) != HostError::kNone) return false;
  drive.root = std::move(root);
  drive.current = std::move(current);
  names_[static_cast<std::size_t>(letter - 'A')].clear();
  return true;
}

PortableDosFiles::Drive& PortableDosFiles::PresentDrive(char letter) {
  Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
  if (!drive.host.present) {
    throw Failure{FailureCode::kInvalidDrive, "drive is not present", "drive not mapped"};
  }
  if (!OpenRoot(drive)) {
    throw Failure{FailureCode::kDriveNotReady, "drive is not ready", "drive not ready"};
  }
  return drive;
}

HostFolder& PortableDosFiles::Here() { return *PresentDrive(currentDrive_).current; }

std::unique_ptr<HostFolder> PortableDosFiles::Enter(Drive& drive, const std::vector<Text>& names,
                                                    std::vector<Text>& hostNames) {
  hostNames.clear();
  for (const Text& name : names) {
    if (!IsPlainName(name)) {
      throw Failure{FailureCode::kPathNotFound, "not a directory name", "not a folder name"};
    }
  }
  // The whole path as it is written, in one call where the host can.
  std::unique_ptr<HostFolder> entered;
  if (host_.OpenFolder(*drive.root, names, entered, hostNames) == HostError::kNone) {
    return entered;
  }

  // A name in another case, or a refusal: name by name, each found as FindName finds it.
  std::unique_ptr<HostFolder> folder;
  std::vector<Text> ownNames;
  if (host_.OpenFolder(*drive.root, {}, folder, ownNames) != HostError::kNone) {
    throw Failure{FailureCode::kDriveNotReady, "drive is not ready", "drive not ready"};
  }
  for (const Text& name : names) {
    const std::optional<Text> hostName = FindName(*folder, name);
    if (!hostName) {
      throw Failure{FailureCode::kPathNotFound, "directory not found", "no such folder"};
    }
    std::unique_ptr<HostFolder> next;
    ownNames.clear();
    const HostError error = host_.OpenFolder(*folder, {*hostName}, next, ownNames);
    if (error != HostError::kNone)
      throw FailureFor(error, FailureCode::kPathNotFound, "cannot enter");
    folder = std::move(next);
    hostNames.push_back(ownNames.empty() ? *hostName : ownNames.back());
  }
  return folder;
}

PortableDosFiles::Withheld* PortableDosFiles::WithheldIn(HostFolder& folder, bool make) {
  if (witness_ == nullptr || (!make && withheld_.empty())) return nullptr;
  HostIdentity identity;
  if (host_.FolderIdentity(folder, identity) != HostError::kNone) return nullptr;
  const auto key = std::make_tuple(identity.volume, identity.index, identity.created);
  if (!make) {
    const auto found = withheld_.find(key);
    return found == withheld_.end() ? nullptr : &found->second;
  }
  return &withheld_[key];
}

bool PortableDosFiles::IsWithheld(const Withheld* gone, const Text& name) {
  if (gone == nullptr) return false;
  if (gone->count(name) != 0) return true;
  for (const Text& kept : *gone) {
    if (host_.SameName(kept, name)) return true;
  }
  return false;
}

std::optional<Text> PortableDosFiles::FindName(HostFolder& folder, const Text& name) {
  // A preview sees the folder as the run would by now: without what the run deleted.
  const Withheld* gone = WithheldIn(folder, false);
  host_.Inspect(folder, name, nullptr, InspectFor::kLookup, facts_);
  if (facts_.what == HostFacts::What::kFile && IsWithheld(gone, name)) {
    facts_.what = HostFacts::What::kGone;
  }
  switch (facts_.what) {
    case HostFacts::What::kFile:
    case HostFacts::What::kOther:
      return name;
    case HostFacts::What::kUnknown:
      throw FailureFor(facts_.error, FailureCode::kPathNotFound, "cannot look up");
    case HostFacts::What::kGone:
      break;
  }

  // No exact match: the first in byte order of the names that differ only in case. A folder
  // that cannot be listed shows none.
  std::unique_ptr<HostListing> listing;
  if (host_.OpenListing(folder, listing) != HostError::kNone) return std::nullopt;
  std::optional<Text> best;
  HostEntry entry;
  bool atEnd = false;
  while (host_.NextEntry(*listing, entry, atEnd) == HostError::kNone && !atEnd) {
    if (entry.name.size() != name.size()) continue;
    entryName_.assign(entry.name);
    if (!SameNameIgnoringCase(entryName_, name)) continue;
    if (Kept(gone, entryName_)) continue;
    if (!best || entryName_ < *best) best = entryName_;
  }
  return best;
}

PortableDosFiles::Verdict PortableDosFiles::Classify(HostFolder& folder, const Text& name,
                                                     const HostEntry* listed, InspectFor purpose) {
  using Kind = Verdict::Kind;
  const auto kept = [](FailureCode code, std::string words, FileVerdict told) {
    return Verdict{Kind::kKept, Failure{code, std::move(words)}, told};
  };
  const auto unseen = [](const DosAttributes& attributes) {
    return Verdict{Kind::kNotFound, Failure{FailureCode::kAccessDenied, ""},
                   attributes.hidden() ? FileVerdict::kHidden : FileVerdict::kSystem};
  };
  const Verdict hidden = unseen(DosAttributes{DosAttributes::kHidden});
  const auto passedOver = [](HostOther other) {
    return Verdict{Kind::kNotFound, Failure{FailureCode::kAccessDenied, ""}, PassedOver(other)};
  };
  // What the listing shows to be hidden or no file is not looked at.
  if (listed != nullptr && listed->type == HostType::kNotAFile) return passedOver(listed->other);
  if (listed != nullptr && listed->hidden) return hidden;
  host_.Inspect(folder, name, listed, purpose, facts_);
  if (facts_.hidden) return facts_.what == HostFacts::What::kGone ? Verdict{} : hidden;
  switch (facts_.what) {
    case HostFacts::What::kGone:
      return {};
    case HostFacts::What::kOther:
      return passedOver(facts_.other);
    case HostFacts::What::kUnknown:
      // It is there, but what it is cannot be told: found, and never deleted.
      return kept(FailureCode::kAccessDenied, "the file's attributes cannot be read",
                  FileVerdict::kAttributesUnreadable);
    case HostFacts::What::kFile:
      break;
  }
  // Hidden or system by the host's mode is so whatever the attributes say, or whether they
  // can be read at all.
  if (DosAttributes{facts_.modeBits}.hidden() || DosAttributes{facts_.modeBits}.system()) {
    return unseen(DosAttributes{facts_.modeBits});
  }
  DosAttributes attributes;
  switch (facts_.attributes) {
    case HostFacts::Attributes::kNone:
      break;
    case HostFacts::Attributes::kBits:
      attributes.bits = facts_.bits;
      break;
    case HostFacts::Attributes::kRecord: {
      const std::optional<DosAttributes> decoded = DecodeDosAttrib(facts_.record);
      if (!decoded) {
        return kept(FailureCode::kAccessDenied, "the file's attributes cannot be read",
                    FileVerdict::kAttributesUnreadable);
      }
      attributes = *decoded;
      break;
    }
    case HostFacts::Attributes::kUnreadable:
      // An attribute read that says the file is gone, just after the file was seen, is looked
      // into: some file systems say so of a file that is there. Only a file that is truly gone
      // is not found.
      if (facts_.error == HostError::kNotFound) {
        host_.Inspect(folder, name, nullptr, InspectFor::kLookup, facts_);
        if (facts_.what == HostFacts::What::kGone) return {};
      }
      return kept(FailureCode::kAccessDenied, "the file's attributes cannot be read",
                  FileVerdict::kAttributesUnreadable);
  }
  if (attributes.hidden() || attributes.system()) return unseen(attributes);
  const bool forDeletion = purpose == InspectFor::kDeletion || purpose == InspectFor::kListDeletion;
  if (forDeletion && facts_.deletable != HostFacts::Deletable::kYes) {
    const bool inUse = facts_.deletable == HostFacts::Deletable::kInUse;
    return Verdict{
        Kind::kKept,
        FailureFor(inUse ? HostError::kInUse : facts_.refusal, FailureCode::kAccessDenied,
                   inUse ? "file is in use" : "cannot delete the file"),
        inUse ? FileVerdict::kInUse : FileVerdict::kRefused};
  }
  // Read-only holds also for an owner the host would let delete it (root on Linux).
  if (attributes.readOnly() || facts_.readOnly) {
    return kept(FailureCode::kAccessDenied, "file is read-only", FileVerdict::kReadOnly);
  }
  return Verdict{Kind::kDeletable, Failure{FailureCode::kAccessDenied, ""}, std::nullopt};
}

void PortableDosFiles::DeleteHeld(HostFolder& folder, const Text& name, Withheld* gone) {
  if (witness_ != nullptr) {
    // The one place a preview withholds the deletion: what only the deletion would show is
    // asked of the host instead, and a refusal stops it as the deletion's would. What would go
    // is kept, so that later lines see the folder without it.
    const FileVerdict verdict = Foreseen(ForeseeDeletion(folder));
    witness_->Met(name, verdict);
    if (StopsDeletion(verdict)) throw ForeseenFailure(verdict);
    if (gone != nullptr) gone->insert(name);
    return;
  }
  // A file gone meanwhile is as good as deleted.
  const HostError error = host_.DeleteInspected();
  if (error != HostError::kNone && error != HostError::kNotFound) {
    if (account_ != nullptr) {
      account_->Met(name, error == HostError::kWriteProtected ? FileVerdict::kReadOnlyFileSystem
                          : error == HostError::kInUse        ? FileVerdict::kInUse
                                                              : FileVerdict::kRefused);
    }
    throw FailureFor(error, FailureCode::kAccessDenied, "cannot delete the file");
  }
  if (account_ != nullptr) account_->Met(name, FileVerdict::kDeleted);
}

HostDeletionCheck PortableDosFiles::ForeseeDeletion(HostFolder& folder) {
  // In the order the refusals come: a read-only mount; an immutable folder, which is why it
  // cannot be written; a folder the user may not write; an append-only folder; the file's own.
  const HostDeletionCheck check = host_.CheckDeletion(folder, true);
  if (check == HostDeletionCheck::kReadOnlyFileSystem) return check;
  if (!folderCheck_) folderCheck_ = host_.CheckFolderDeletion(folder);
  if (*folderCheck_ == HostDeletionCheck::kFolderImmutable) return *folderCheck_;
  if (check == HostDeletionCheck::kFolderNotWritable) return check;
  if (*folderCheck_ == HostDeletionCheck::kFolderAppendOnly) return *folderCheck_;
  if (*folderCheck_ != HostDeletionCheck::kAllowed && check == HostDeletionCheck::kAllowed) {
    return HostDeletionCheck::kUnknown;
  }
  return check;
}

bool PortableDosFiles::NextMatch(HostListing& listing, const Text& pattern, HostEntry& entry,
                                 FailureCode unreadable, const Withheld* gone) {
  for (;;) {
    bool atEnd = false;
    if (host_.NextEntry(listing, entry, atEnd) != HostError::kNone) {
      throw Failure{unreadable, "cannot read the directory",
                    "entries cannot be read (the device failed)"};
    }
    if (atEnd) return false;
    entryName_.assign(entry.name);
    if (MatchesDosPattern(pattern, entryName_) && !Kept(gone, entryName_)) {
      return true;
    }
  }
}

void PortableDosFiles::Tell(const Text& name, const Verdict& verdict) {
  if (!verdict.told) return;
  if (witness_ != nullptr) witness_->Met(name, *verdict.told);
  if (account_ != nullptr) account_->Met(name, *verdict.told);
}

void PortableDosFiles::TellUnreached(HostListing& listing, const Text& pattern,
                                     const Withheld* gone) {
  HostEntry entry;
  for (;;) {
    bool atEnd = false;
    if (host_.NextEntry(listing, entry, atEnd) != HostError::kNone || atEnd) return;
    entryName_.assign(entry.name);
    if (!MatchesDosPattern(pattern, entryName_)) continue;
    if (Kept(gone, entryName_)) continue;
    const FileVerdict verdict = entry.type == HostType::kNotAFile ? PassedOver(entry.other)
                                : entry.hidden                    ? FileVerdict::kHidden
                                                                  : FileVerdict::kNotReached;
    if (witness_ != nullptr) witness_->Met(entryName_, verdict);
    if (account_ != nullptr) account_->Met(entryName_, verdict);
  }
}

void PortableDosFiles::DeleteListFile(HostFolder& folder, const Text& pattern) {
  // A preview's stand-in for the list a run would have created: it would go again.
  if (witness_ != nullptr && previewMissingList_) {
    previewMissingList_ = false;
    witness_->ListMissing(previewListUnlessRefused_);
    return;
  }
  // Only the very file that OpenOrCreateFile opened last, in this folder, under the name it
  // had then: never another case variant beside it, never a file put in its place.
  HostIdentity here;
  if (!openedList_ || !SameNameIgnoringCase(openedList_->name, pattern) ||
      host_.FolderIdentity(folder, here) != HostError::kNone || here != openedList_->directory) {
    throw Failure{FailureCode::kFileNotFound, "no matching file"};
  }
  const OpenedList opened = *openedList_;
  const Verdict verdict = Classify(folder, opened.name, nullptr, InspectFor::kListDeletion);
  if (verdict.kind == Verdict::Kind::kNotFound) {
    throw Failure{FailureCode::kFileNotFound, "no matching file"};
  }
  if (verdict.kind == Verdict::Kind::kKept) {
    Tell(opened.name, verdict);
    throw verdict.reason;
  }
  if (facts_.identity != opened.file) {
    throw Failure{FailureCode::kAccessDenied, "not the file that was opened"};
  }
  // A list that holds bytes is never deleted: the user's list must not be lost.
  if (facts_.size != 0) throw Failure{FailureCode::kAccessDenied, "file is not empty"};
  DeleteHeld(folder, opened.name, nullptr);
  openedList_.reset();
}

void PortableDosFiles::ForgetSearch() {
  searched_.reset();
  searchedFolder_ = nullptr;
}

void PortableDosFiles::TakeOpenFile(std::unique_ptr<HostFile> file) {
  reader_.reset();
  source_.reset();
  file_ = std::move(file);
  source_ = std::make_unique<FileSource>(host_, *file_);
  reader_ = std::make_unique<TextReader>(*source_, readerBuffer_);
}

Text PortableDosFiles::CurrentDirectory() { return CurrentDirectoryOf(currentDrive_); }

Text PortableDosFiles::CurrentDirectoryOf(char drive) const {
  return FormatDosPath(DosPath{drive, names_[static_cast<std::size_t>(drive - 'A')]});
}

void PortableDosFiles::OpenOrCreateFile(const Text& name) {
  ForgetSearch();
  CloseFile();
  openedList_.reset();
  previewMissingList_ = false;
  HostFolder& here = Here();
  if (!IsFileName(name)) throw Failure{FailureCode::kFileNotFound, "not a file name"};
  std::unique_ptr<HostFile> file;
  Text hostName;
  if (const std::optional<Text> found = FindName(here, name)) {
    hostName = *found;
    const HostError error = host_.OpenFileForReading(here, hostName, file);
    if (error != HostError::kNone) {
      throw FailureFor(error, FailureCode::kFileNotFound,
                       error == HostError::kNotAFile ? "not a file" : "cannot open the file");
    }
  } else if (witness_ != nullptr) {
    // A preview creates nothing: what only the creation would show is asked instead, and the
    // missing list stands in as an empty one.
    const HostDeletionCheck check = host_.CheckDeletion(here, false);
    const HostDeletionCheck folderFlags = host_.CheckFolderDeletion(here);
    if (check == HostDeletionCheck::kFolderNotWritable) {
      throw FailureFor(HostError::kDenied, FailureCode::kAccessDenied, "cannot create the file");
    }
    if (check == HostDeletionCheck::kReadOnlyFileSystem) {
      throw FailureFor(HostError::kWriteProtected, FailureCode::kAccessDenied,
                       "cannot create the file");
    }
    if (folderFlags == HostDeletionCheck::kFolderImmutable) {
      throw Failure{FailureCode::kAccessDenied, "cannot create the file",
                    "operation not permitted (the folder is immutable)"};
    }
    previewMissingList_ = true;
    previewListUnlessRefused_ =
        check != HostDeletionCheck::kAllowed || folderFlags != HostDeletionCheck::kAllowed;
    return;
  } else {
    const HostError error = host_.CreateEmptyFile(here, name, file);
    if (error != HostError::kNone) {
      throw FailureFor(error, FailureCode::kAccessDenied, "cannot create the file");
    }
    hostName = name;
  }
  HostIdentity directory;
  HostIdentity identity;
  if (host_.FolderIdentity(here, directory) == HostError::kNone &&
      host_.FileIdentity(*file, identity) == HostError::kNone) {
    openedList_ = OpenedList{directory, hostName, identity};
  }
  TakeOpenFile(std::move(file));
}

std::int32_t PortableDosFiles::FileLength() {
  if (!file_ && previewMissingList_) return 0;
  if (!file_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  std::uint64_t length = 0;
  if (host_.FileLength(*file_, length) != HostError::kNone) {
    throw Failure{FailureCode::kGeneralFailure, "cannot measure the file"};
  }
  // Some file systems give a length of 0 for a file that holds bytes. A file is empty only
  // when no byte can be read from it either; one that cannot be read is not measured.
  if (length == 0 && source_->HasByte()) return 1;
  if (length > static_cast<std::uint64_t>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(length);
}

void PortableDosFiles::CloseFile() {
  reader_.reset();
  source_.reset();
  file_.reset();
}

void PortableDosFiles::OpenTextFile(const Text& name) {
  ForgetSearch();
  CloseFile();
  HostFolder& here = Here();
  if (!IsFileName(name)) throw Failure{FailureCode::kFileNotFound, "not a file name"};
  // A preview's stand-in for the list a run would have created reads as that empty file.
  if (witness_ != nullptr && previewMissingList_ && SameNameIgnoringCase(name, kListFileName)) {
    reader_ = std::make_unique<TextReader>(nothing_, readerBuffer_);
    return;
  }
  const std::optional<Text> hostName = FindName(here, name);
  if (!hostName) throw Failure{FailureCode::kFileNotFound, "file not found"};
  std::unique_ptr<HostFile> file;
  const HostError error = host_.OpenFileForReading(here, *hostName, file);
  if (error != HostError::kNone) {
    throw FailureFor(error, FailureCode::kFileNotFound,
                     error == HostError::kNotAFile ? "not a file" : "cannot open the file");
  }
  TakeOpenFile(std::move(file));
}

bool PortableDosFiles::AtEndOfText() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->AtEnd();
}

Text PortableDosFiles::ReadTextLine() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->ReadLine();
}

void PortableDosFiles::DeleteMatchingFiles(const Text& pattern) {
  // The deletion right after a search of the same folder goes on from the search's listing,
  // started again from its first entry; every file is still inspected just before it goes.
  std::unique_ptr<HostListing> listing = std::move(searched_);
  HostFolder* const searched = std::exchange(searchedFolder_, nullptr);
  HostFolder& here = Here();
  folderCheck_.reset();
  if (SameNameIgnoringCase(pattern, kListFileName)) {
    DeleteListFile(here, pattern);
    return;
  }

  Withheld* gone = WithheldIn(here, true);
  // A folder in which nothing would go keeps nothing, not even its entry.
  struct DropIfEmpty {
    decltype(withheld_)& withheld;
    Withheld* gone;
    ~DropIfEmpty() {
      if (gone == nullptr || !gone->empty()) return;
      for (auto it = withheld.begin(); it != withheld.end(); ++it) {
        if (&it->second == gone) {
          withheld.erase(it);
          return;
        }
      }
    }
  } dropIfEmpty{withheld_, gone};
  HostError error = HostError::kNone;
  if (listing && searched == &here) {
    error = host_.RestartListing(here, listing);
  } else {
    listing.reset();
    error = host_.OpenListing(here, listing);
  }
  if (error == HostError::kNotFound || error == HostError::kNotAFolder ||
      error == HostError::kNotReady) {
    throw ListingFailure(error);
  }
  if (error != HostError::kNone) {
    // A folder that may be searched but not read shows no files, except one asked for by its
    // exact name.
    if (HasWildcard(pattern) || !IsPlainName(pattern) || IsWithheld(gone, pattern)) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    const Verdict verdict = Classify(here, pattern, nullptr, InspectFor::kDeletion);
    Tell(pattern, verdict);
    if (verdict.kind == Verdict::Kind::kNotFound) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    if (verdict.kind == Verdict::Kind::kKept) throw verdict.reason;
    DeleteHeld(here, pattern, gone);
    return;
  }

  // Each file is classified and deleted as soon as it is found, in the folder's order, before
  // the listing goes on to the next entry.
  bool found = false;
  HostEntry entry;
  while (NextMatch(*listing, pattern, entry, FailureCode::kGeneralFailure, gone)) {
    const Verdict verdict = Classify(here, entryName_, &entry, InspectFor::kDeletion);
    Tell(entryName_, verdict);
    if (verdict.kind == Verdict::Kind::kNotFound) continue;
    found = true;
    try {
      if (verdict.kind == Verdict::Kind::kKept) throw verdict.reason;
      DeleteHeld(here, entryName_, gone);
    } catch (const Failure&) {
      // A stop: a preview, and an account, are told the rest of the matches as not reached.
      if (witness_ != nullptr || account_ != nullptr) TellUnreached(*listing, pattern, gone);
      throw;
    }
  }
  if (!found) throw Failure{FailureCode::kFileNotFound, "no matching file"};
}

void PortableDosFiles::SelectDrive(const Text& drive) {
  ForgetSearch();
  const char letter = drive.empty() ? '\0' : DriveLetter(drive.front());
  if (letter == 0) throw Failure{FailureCode::kInvalidDrive, "no drive letter"};
  currentDrive_ = letter;
}

void PortableDosFiles::ChangeDirectory(const Text& path) {
  ForgetSearch();
  const DosPath target = ResolveDosPath(path, currentDrive_, names_);
  Drive& drive = PresentDrive(target.drive);
  std::vector<Text> hostNames;
  std::unique_ptr<HostFolder> entered = Enter(drive, target.names, hostNames);
  drive.current = std::move(entered);
  names_[static_cast<std::size_t>(target.drive - 'A')] = std::move(hostNames);
  if (witness_ != nullptr) {
    std::string where;
    if (host_.FolderPath(*drive.current, where) != HostError::kNone) where.clear();
    witness_->Entered(where);
  }
}

Text PortableDosFiles::FirstMatchingFile(const Text& pattern) {
  ForgetSearch();
  HostFolder& here = Here();
  std::unique_ptr<HostListing> listing;
  // A folder whose entries cannot be read is not one without message files: the screen must
  // not say so on a guess.
  const HostError error = host_.OpenListing(here, listing);
  if (error != HostError::kNone) throw ListingFailure(error);
  HostEntry entry;
  // A preview tells the hidden and system matches of a search that finds nothing, as no
  // deletion will go through them, and passes over what the run would have deleted by now.
  std::vector<std::pair<Text, Verdict>> unseen;
  const Withheld* gone = WithheldIn(here, false);
  while (NextMatch(*listing, pattern, entry, FailureCode::kReadFault, gone)) {
    // A file that cannot be classified is there: it is found, and its deletion will fail.
    Verdict verdict = Classify(here, entryName_, &entry, InspectFor::kSearch);
    if (verdict.kind != Verdict::Kind::kNotFound) {
      searched_ = std::move(listing);
      searchedFolder_ = &here;
      return entryName_;
    }
    if ((witness_ != nullptr || account_ != nullptr) && verdict.told) {
      unseen.emplace_back(entryName_, std::move(verdict));
    }
  }
  for (const auto& [name, verdict] : unseen) Tell(name, verdict);
  return {};
}

}  // namespace tovrin
