/*
 * Keeps a small DOS-like disk in memory and answers the host's primitives from it, with refusals
 * chosen by flags. All files and folders sit in one flat vector, each naming its parent path, so
 * every lookup and listing is a scan of it. Folder handles and listings hold paths and positions,
 * not pointers, and calls look the entries up again. Deletion takes two steps: Inspect for
 * deletion holds one entry by its identity, and DeleteInspected then removes that one by marking
 * it.
 */
#include "doubles/memory_dos_host.h"

#include <algorithm>
#include <utility>

namespace tovrin {
namespace {

// The name a drive's root has in the host's paths.
Text RootName(char drive) { return Text(1, drive) + ":"; }

}  // namespace

// A folder: its drive and the names below its root, as stored.
struct MemoryDosHost::Folder : HostFolder {
  // Holds a path and no entry pointer, so the handle stays usable when entries grows. The folder
  // may have gone since, so calls that need it check again.
  explicit Folder(DosPath where) : path(std::move(where)) {}
  DosPath path;
};

// An open file: a copy of its bytes taken when it was opened, as an open host file keeps its
// contents when the name goes away.
struct MemoryDosHost::File : HostFile {
  File(MemoryDosHost& owner, const Entry& entry)
      : host(owner),
        contents(entry.file.contents),
        identity(entry.identity),
        lengthReadsZero(entry.lengthReadsZero),
        readFails(entry.readFails) {
    // Matched by the destructor, so openFiles is the number of File objects alive.
    ++host.openFiles;
  }
  ~File() override { --host.openFiles; }
  // A copy would not add to openFiles but its destructor would still subtract, so copying is ruled
  // out.
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  MemoryDosHost& host;
  Text contents;
  std::uint64_t identity;
  bool lengthReadsZero;
  bool readFails;
  std::size_t pos = 0;
};

// A listing: the folder, and the place in the host's entries it has come to.
struct MemoryDosHost::Listing : HostListing {
  explicit Listing(DosPath where) : path(std::move(where)) {}
  DosPath path;
  // An index survives growth of the vector, where an iterator might not. It stays right after
  // deletions too, since they only mark entries.
  std::size_t next = 0;
  Text name;  // the entry given last
};

// Drive C is made present because start points at its root by default.
MemoryDosHost::MemoryDosHost() { drives['C' - 'A'].present = true; }
MemoryDosHost::~MemoryDosHost() = default;

// Compares names exactly, case included, and passes over deleted entries, so a deleted name can be
// used again. The pointer holds only until NewEntry next grows the vector.
MemoryDosHost::Entry* MemoryDosHost::FindExact(const DosPath& folder, const Text& name) {
  for (Entry& entry : entries) {
    if (!entry.removed && entry.name == name && entry.parent == folder) return &entry;
  }
  return nullptr;
}

// Does not look for an entry of the same name; AddFile and CreateEmptyFile do so before calling.
// The returned reference is good until the next NewEntry.
MemoryDosHost::Entry& MemoryDosHost::NewEntry(const DosPath& parent, const Text& name,
                                              bool directory, MemoryFile file) {
  Entry entry;
  entry.parent = parent;
  entry.name = name;
  entry.directory = directory;
  entry.file = std::move(file);
  // Numbers only go up and a deleted entry keeps its own, so a held identity can never come to
  // mean a later file of the same name.
  entry.identity = nextIdentity_++;
  entries.push_back(std::move(entry));
  return entries.back();
}

std::optional<HostIdentity> MemoryDosHost::IdentityOfFolder(const DosPath& folder) {
  // The leading 2 sets roots apart from entries, which use 1. Without it the root of drive A,
  // whose letter has the value 65, would look the same as the entry numbered 65. A root gets an
  // identity even when its drive is absent, so presence has to be checked elsewhere.
  if (folder.names.empty()) return HostIdentity{2, static_cast<std::uint64_t>(folder.drive), 0};
  DosPath parent = folder;
  parent.names.pop_back();
  const Entry* entry = FindExact(parent, folder.names.back());
  if (entry == nullptr || !entry->directory) return std::nullopt;
  return HostIdentity{1, entry->identity, 0};
}

bool MemoryDosHost::Ready(char drive) const {
  // The letter must be 'A' to 'Z', as it is used as an index unchecked.
  const Drive& d = drives[static_cast<std::size_t>(drive - 'A')];
  return d.present && !d.notReady;
}

bool MemoryDosHost::ReadDrives(std::array<HostDrive, 26>& out, std::string& why) {
  (void)why;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A mapped letter counts as present even when no drive of its own was added.
    out[i] = HostDrive{drives[i].present || mapped[i].has_value(), mapped[i].has_value()};
  }
  return true;
}

bool MemoryDosHost::FindStart(HostStart& out, std::string& why) {
  // A start folder that is not among the entries stops the start here, with the reason in why.
  const std::optional<HostIdentity> identity = IdentityOfFolder(start);
  if (!identity) {
    why = "the current directory cannot be found";
    return false;
  }
  HostStartWay way;
  // The way is written as the drive's root name and then the folders: a start in D:\MAIL gives
  // "D:" and "MAIL".
  way.start.push_back(RootName(start.drive));
  way.start.insert(way.start.end(), start.names.begin(), start.names.end());
  for (std::size_t i = 0; i < way.roots.size(); ++i) {
    // A mapping wins over a drive of the same letter. If E is mapped to C:\NET, its root becomes
    // "C:" and "NET"; a letter that is neither mapped nor present is left as it was made.
    if (mapped[i]) {
      std::vector<Text> root{RootName(mapped[i]->drive)};
      root.insert(root.end(), mapped[i]->names.begin(), mapped[i]->names.end());
      way.roots[i] = std::move(root);
    } else if (drives[i].present) {
      way.roots[i] = std::vector<Text>{RootName(static_cast<char>('A' + i))};
    }
  }
  out.ways = {std::move(way)};
  out.identity = identity;
  return true;
}

// Names that differ only in case are different names to this host, in line with FindExact.
bool MemoryDosHost::SameName(std::string_view a, std::string_view b) { return a == b; }

HostError MemoryDosHost::OpenRoot(char letter, std::unique_ptr<HostFolder>& root) {
  if (const std::optional<DosPath>& folder = mapped[static_cast<std::size_t>(letter - 'A')]) {
    // Readiness is asked of the drive the mapped folder is on, not of the mapped letter. The
    // handle also gets the target's path, so later calls obey the target drive's flags.
    if (!Ready(folder->drive)) return HostError::kNotReady;
    if (!IdentityOfFolder(*folder)) return HostError::kNotFound;
    root = std::make_unique<Folder>(*folder);
    return HostError::kNone;
  }
  // Tested before Ready, which is false for an absent drive too and would turn "not found" into
  // "not ready".
  if (!drives[static_cast<std::size_t>(letter - 'A')].present) return HostError::kNotFound;
  if (!Ready(letter)) return HostError::kNotReady;
  root = std::make_unique<Folder>(DosPath{letter, {}});
  return HostError::kNone;
}

HostError MemoryDosHost::OpenFolder(HostFolder& base, const std::vector<Text>& names,
                                    std::unique_ptr<HostFolder>& folder,
                                    std::vector<Text>& ownNames) {
  // Works on a copy of the path, so the base handle is unchanged and folder is set only when each
  // name has been found.
  DosPath path = static_cast<Folder&>(base).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  // The base was opened earlier and its folder may be gone by now.
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  for (const Text& name : names) {
    const Entry* entry = FindExact(path, name);
    if (entry == nullptr) return HostError::kNotFound;
    if (!entry->directory) return HostError::kNotAFolder;
    path.names.push_back(name);
  }
  folder = std::make_unique<Folder>(std::move(path));
  // Names are matched exactly, so the stored names are the ones that were asked for.
  ownNames = names;
  return HostError::kNone;
}

HostError MemoryDosHost::FolderIdentity(HostFolder& folder, HostIdentity& identity) {
  const std::optional<HostIdentity> found = IdentityOfFolder(static_cast<Folder&>(folder).path);
  if (!found) return HostError::kNotFound;
  identity = *found;
  return HostError::kNone;
}

HostError MemoryDosHost::FolderPath(HostFolder& folder, std::string& path) {
  // Formats the path the handle was opened with, without checking that the folder still exists.
  path = FormatDosPath(static_cast<Folder&>(folder).path);
  return HostError::kNone;
}

const MemoryDosHost::Entry* MemoryDosHost::FolderEntry(const DosPath& folder) {
  // A root has no entry and so no flags: callers take nullptr as nothing forbidden.
  if (folder.names.empty()) return nullptr;
  DosPath parent = folder;
  parent.names.pop_back();
  return FindExact(parent, folder.names.back());
}

bool MemoryDosHost::WriteDenied(const DosPath& folder) {
  const Entry* entry = FolderEntry(folder);
  return entry != nullptr && entry->writeDenied;
}

HostError MemoryDosHost::OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  // The listing gets its own copy of the path, so it does not depend on the folder handle staying
  // alive.
  listing = std::make_unique<Listing>(path);
  return HostError::kNone;
}

HostError MemoryDosHost::NextEntry(HostListing& base, HostEntry& entry, bool& atEnd) {
  Listing& listing = static_cast<Listing&>(base);
  while (listing.next < entries.size()) {
    // The position moves on before the test, so a skipped entry is not looked at twice. Entries
    // added during the listing go to the back and are still reached.
    const Entry& candidate = entries[listing.next++];
    if (candidate.removed || candidate.parent != listing.path) continue;
    listing.name = candidate.name;
    // Taken from the listing's own copy, because the entry's string may move when entries grows.
    entry.name = listing.name;
    const bool file = !candidate.directory && candidate.special == HostOther::kUnknown;
    entry.type = file ? HostType::kFile : HostType::kNotAFile;
    entry.other = candidate.directory ? HostOther::kFolder : candidate.special;
    entry.hidden = !candidate.name.empty() && candidate.name[0] == '.';
    atEnd = false;
    return HostError::kNone;
  }
  // Reaching the end is no error: the result is kNone and only atEnd tells it, with entry left
  // untouched.
  atEnd = true;
  return HostError::kNone;
}

void MemoryDosHost::Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
                            InspectFor purpose, HostFacts& facts) {
  (void)listed;
  facts = HostFacts{};
  // The old hold is dropped before anything can return, so an inspection that finds nothing, or is
  // a mere lookup, cannot leave an earlier file open to DeleteInspected.
  held_.reset();
  const DosPath& path = static_cast<Folder&>(folder).path;
  facts.hidden = !name.empty() && name[0] == '.';
  if (!Ready(path.drive)) {
    facts.what = HostFacts::What::kUnknown;
    facts.error = HostError::kNotReady;
    return;
  }
  const Entry* entry = FindExact(path, Text(name));
  if (entry == nullptr) return;  // gone
  if (entry->directory || entry->special != HostOther::kUnknown) {
    facts.what = HostFacts::What::kOther;
    facts.other = entry->directory ? HostOther::kFolder : entry->special;
    return;
  }
  facts.what = HostFacts::What::kFile;
  facts.size = entry->file.contents.size();
  facts.identity = HostIdentity{1, entry->identity, 0};
  // A lookup needs only kind, size and identity, so the attribute flags cannot disturb it.
  if (purpose == InspectFor::kLookup) return;
  // The order decides which source counts: a failed read hides everything, then a raw record
  // replaces the bits. A file with no record and zero bits leaves the attributes at their default.
  if (entry->attributesUnreadable || entry->attributesSayGone) {
    facts.attributes = HostFacts::Attributes::kUnreadable;
    facts.error = entry->attributesSayGone ? HostError::kNotFound : HostError::kIo;
  } else if (entry->dosAttribValue) {
    facts.attributes = HostFacts::Attributes::kRecord;
    facts.record = *entry->dosAttribValue;
  } else if (entry->file.attributes != 0) {
    facts.attributes = HostFacts::Attributes::kBits;
    facts.bits = entry->file.attributes;
  }
  if (purpose == InspectFor::kDeletion || purpose == InspectFor::kListDeletion) {
    // A file in use is refused when it is opened for deletion, as on Windows; a write-protected
    // disk refuses only the deletion itself.
    if (entry->undeletable) {
      facts.deletable = HostFacts::Deletable::kInUse;
      facts.refusal = HostError::kInUse;
    }
    // Held even when the file is in use, since DeleteInspected checks that again and gives its own
    // refusal.
    held_ = entry->identity;
  }
}

HostError MemoryDosHost::DeleteInspected() {
  if (!held_) return HostError::kOther;
  const std::uint64_t identity = *held_;
  // The hold is spent by the attempt, whatever comes of it. A second call without a new Inspect
  // gets kOther.
  held_.reset();
  for (Entry& entry : entries) {
    // Matched by identity and not by name, so a file created under that name after the inspection
    // is not the one deleted.
    if (entry.identity != identity) continue;
    if (entry.removed) return HostError::kNotFound;
    // The first refusal that applies is the one given: a file in use on a write-protected disk
    // reports kWriteProtected.
    if (drives[static_cast<std::size_t>(entry.parent.drive - 'A')].writeProtected) {
      return HostError::kWriteProtected;
    }
    if (entry.undeletable) return HostError::kInUse;
    const Entry* folder = FolderEntry(entry.parent);
    if (entry.immutable || entry.appendOnly || WriteDenied(entry.parent) ||
        (folder != nullptr && (folder->immutable || folder->appendOnly))) {
      return HostError::kDenied;
    }
    // The entry is marked and not erased, which keeps the positions of open listings right. Files
    // already open keep their own copy of the contents.
    entry.removed = true;
    return HostError::kNone;
  }
  return HostError::kNotFound;
}

HostDeletionCheck MemoryDosHost::CheckDeletion(HostFolder& folder, bool held) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (drives[static_cast<std::size_t>(path.drive - 'A')].writeProtected) {
    return HostDeletionCheck::kReadOnlyFileSystem;
  }
  if (WriteDenied(path)) return HostDeletionCheck::kFolderNotWritable;
  // Without a held file the question is about the folder alone, and the file's own flags are not
  // looked at.
  if (!held) return HostDeletionCheck::kAllowed;
  for (const Entry& entry : entries) {
    // If held is true but no hold exists, every entry is skipped and the answer is kUnknown.
    if (!held_ || entry.identity != *held_) continue;
    // The held file must be in the folder asked about, otherwise the answer would concern another
    // place.
    if (entry.parent != path) return HostDeletionCheck::kUnknown;
    if (entry.immutable) return HostDeletionCheck::kImmutable;
    return entry.appendOnly ? HostDeletionCheck::kAppendOnly : HostDeletionCheck::kAllowed;
  }
  return HostDeletionCheck::kUnknown;
}

HostDeletionCheck MemoryDosHost::CheckFolderDeletion(HostFolder& folder) {
  const Entry* entry = FolderEntry(static_cast<Folder&>(folder).path);
  // The root of a drive carries no such flags, so it is allowed here; write protection is
  // CheckDeletion's concern.
  if (entry == nullptr) return HostDeletionCheck::kAllowed;
  if (entry->immutable) return HostDeletionCheck::kFolderImmutable;
  return entry->appendOnly ? HostDeletionCheck::kFolderAppendOnly : HostDeletionCheck::kAllowed;
}

HostError MemoryDosHost::OpenFileForReading(HostFolder& folder, std::string_view name,
                                            std::unique_ptr<HostFile>& file) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  const Entry* entry = FindExact(path, Text(name));
  if (entry == nullptr) return HostError::kNotFound;
  if (entry->directory || entry->special != HostOther::kUnknown) return HostError::kNotAFile;
  if (entry->unopenable) return HostError::kInUse;
  // The File copies the contents and read flags now, so a later AddFile or SetReadFails does not
  // change what this handle gives.
  file = std::make_unique<File>(*this, *entry);
  return HostError::kNone;
}

HostError MemoryDosHost::CreateEmptyFile(HostFolder& folder, std::string_view name,
                                         std::unique_ptr<HostFile>& file) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  // An existing name is reported before write protection, so the caller learns that the file is
  // there even on a protected disk.
  if (FindExact(path, Text(name)) != nullptr) return HostError::kExists;
  if (drives[static_cast<std::size_t>(path.drive - 'A')].writeProtected) {
    return HostError::kWriteProtected;
  }
  const Entry* here = FolderEntry(path);
  // Append-only is left out on purpose of the rule: such a folder refuses deletions but still
  // takes new files.
  if (WriteDenied(path) || (here != nullptr && here->immutable)) return HostError::kDenied;
  // Without this test a file could be added under a folder that does not exist.
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  const Entry& created = NewEntry(path, Text(name), false, MemoryFile{});
  file = std::make_unique<File>(*this, created);
  return HostError::kNone;
}

HostError MemoryDosHost::ReadFile(HostFile& base, char* buffer, std::size_t size,
                                  std::size_t& got) {
  File& file = static_cast<File&>(base);
  if (file.readFails) return HostError::kIo;
  // pos never passes the size, so the subtraction cannot wrap. For 300 bytes read 128 at a time,
  // got is 128, 128, 44 and then 0, which marks the end with kNone.
  got = std::min(size, file.contents.size() - file.pos);
  std::copy_n(file.contents.data() + file.pos, got, buffer);
  file.pos += got;
  return HostError::kNone;
}

HostError MemoryDosHost::FileLength(HostFile& file, std::uint64_t& length) {
  const File& open = static_cast<File&>(file);
  // The length is that of the copy taken at opening, not of the entry as it is now.
  length = open.lengthReadsZero ? 0 : open.contents.size();
  return HostError::kNone;
}

HostError MemoryDosHost::FileIdentity(HostFile& file, HostIdentity& identity) {
  // Built just as Inspect builds it, so an open file can be matched with the entry that was
  // inspected.
  identity = HostIdentity{1, static_cast<File&>(file).identity, 0};
  return HostError::kNone;
}

}  // namespace tovrin
