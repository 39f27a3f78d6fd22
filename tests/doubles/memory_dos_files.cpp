#include "doubles/memory_dos_files.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/dos_attributes.h"

namespace tovrin {
namespace {

const char* const kOperations[] = {"Start",           "CurrentDirectory",  "OpenOrCreateFile",
                                   "FileLength",      "CloseFile",         "OpenTextFile",
                                   "AtEndOfText",     "ReadTextLine",      "SelectDrive",
                                   "ChangeDirectory", "FirstMatchingFile", "DeleteMatchingFiles"};

[[noreturn]] void Misuse(const std::string& what) {
  throw std::invalid_argument("MemoryDosFiles: " + what);
}

// The name a drive's root has in the host's paths.
Text RootName(char drive) { return Text(1, drive) + ":"; }

}  // namespace

// A folder: its drive and the names below its root, as stored.
struct MemoryDosHost::Folder : HostFolder {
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
    ++host.openFiles;
  }
  ~File() override { --host.openFiles; }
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
  std::size_t next = 0;
  Text name;  // the entry given last
};

MemoryDosHost::MemoryDosHost() { drives['C' - 'A'].present = true; }
MemoryDosHost::~MemoryDosHost() = default;

MemoryDosHost::Entry* MemoryDosHost::FindExact(const DosPath& folder, const Text& name) {
  for (Entry& entry : entries) {
    if (!entry.removed && entry.name == name && entry.parent == folder) return &entry;
  }
  return nullptr;
}

MemoryDosHost::Entry& MemoryDosHost::NewEntry(const DosPath& parent, const Text& name,
                                              bool directory, MemoryFile file) {
  Entry entry;
  entry.parent = parent;
  entry.name = name;
  entry.directory = directory;
  entry.file = std::move(file);
  entry.identity = nextIdentity_++;
  entries.push_back(std::move(entry));
  return entries.back();
}

std::optional<HostIdentity> MemoryDosHost::IdentityOfFolder(const DosPath& folder) {
  if (folder.names.empty()) return HostIdentity{2, static_cast<std::uint64_t>(folder.drive), 0};
  DosPath parent = folder;
  parent.names.pop_back();
  const Entry* entry = FindExact(parent, folder.names.back());
  if (entry == nullptr || !entry->directory) return std::nullopt;
  return HostIdentity{1, entry->identity, 0};
}

bool MemoryDosHost::Ready(char drive) const {
  const Drive& d = drives[static_cast<std::size_t>(drive - 'A')];
  return d.present && !d.notReady;
}

bool MemoryDosHost::ReadDrives(std::array<HostDrive, 26>& out, std::string& why) {
  (void)why;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = HostDrive{drives[i].present, false};
  return true;
}

bool MemoryDosHost::FindStart(HostStart& out, std::string& why) {
  const std::optional<HostIdentity> identity = IdentityOfFolder(start);
  if (!identity) {
    why = "the current directory cannot be found";
    return false;
  }
  HostStartWay way;
  way.start.push_back(RootName(start.drive));
  way.start.insert(way.start.end(), start.names.begin(), start.names.end());
  for (std::size_t i = 0; i < way.roots.size(); ++i) {
    if (drives[i].present) way.roots[i] = std::vector<Text>{RootName(static_cast<char>('A' + i))};
  }
  out.ways = {std::move(way)};
  out.identity = identity;
  return true;
}

bool MemoryDosHost::SameName(std::string_view a, std::string_view b) { return a == b; }

HostError MemoryDosHost::OpenRoot(char letter, std::unique_ptr<HostFolder>& root) {
  if (!drives[static_cast<std::size_t>(letter - 'A')].present) return HostError::kNotFound;
  if (!Ready(letter)) return HostError::kNotReady;
  root = std::make_unique<Folder>(DosPath{letter, {}});
  return HostError::kNone;
}

HostError MemoryDosHost::OpenFolder(HostFolder& base, const std::vector<Text>& names,
                                    std::unique_ptr<HostFolder>& folder,
                                    std::vector<Text>& ownNames) {
  DosPath path = static_cast<Folder&>(base).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  for (const Text& name : names) {
    const Entry* entry = FindExact(path, name);
    if (entry == nullptr) return HostError::kNotFound;
    if (!entry->directory) return HostError::kNotAFolder;
    path.names.push_back(name);
  }
  folder = std::make_unique<Folder>(std::move(path));
  ownNames = names;
  return HostError::kNone;
}

HostError MemoryDosHost::FolderIdentity(HostFolder& folder, HostIdentity& identity) {
  const std::optional<HostIdentity> found = IdentityOfFolder(static_cast<Folder&>(folder).path);
  if (!found) return HostError::kNotFound;
  identity = *found;
  return HostError::kNone;
}

HostError MemoryDosHost::OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  listing = std::make_unique<Listing>(path);
  return HostError::kNone;
}

HostError MemoryDosHost::NextEntry(HostListing& base, HostEntry& entry, bool& atEnd) {
  Listing& listing = static_cast<Listing&>(base);
  while (listing.next < entries.size()) {
    const Entry& candidate = entries[listing.next++];
    if (candidate.removed || candidate.parent != listing.path) continue;
    listing.name = candidate.name;
    entry.name = listing.name;
    entry.type = candidate.directory ? HostType::kNotAFile : HostType::kFile;
    entry.hidden = !candidate.name.empty() && candidate.name[0] == '.';
    atEnd = false;
    return HostError::kNone;
  }
  atEnd = true;
  return HostError::kNone;
}

void MemoryDosHost::Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
                            InspectFor purpose, HostFacts& facts) {
  (void)listed;
  facts = HostFacts{};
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
  if (entry->directory) {
    facts.what = HostFacts::What::kOther;
    return;
  }
  facts.what = HostFacts::What::kFile;
  facts.size = entry->file.contents.size();
  facts.identity = HostIdentity{1, entry->identity, 0};
  if (purpose == InspectFor::kLookup) return;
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
    held_ = entry->identity;
  }
}

HostError MemoryDosHost::DeleteInspected() {
  if (!held_) return HostError::kOther;
  const std::uint64_t identity = *held_;
  held_.reset();
  for (Entry& entry : entries) {
    if (entry.identity != identity) continue;
    if (entry.removed) return HostError::kNotFound;
    if (drives[static_cast<std::size_t>(entry.parent.drive - 'A')].writeProtected) {
      return HostError::kWriteProtected;
    }
    if (entry.undeletable) return HostError::kInUse;
    entry.removed = true;
    return HostError::kNone;
  }
  return HostError::kNotFound;
}

HostError MemoryDosHost::OpenFileForReading(HostFolder& folder, std::string_view name,
                                            std::unique_ptr<HostFile>& file) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  const Entry* entry = FindExact(path, Text(name));
  if (entry == nullptr) return HostError::kNotFound;
  if (entry->directory) return HostError::kNotAFile;
  if (entry->unopenable) return HostError::kInUse;
  file = std::make_unique<File>(*this, *entry);
  return HostError::kNone;
}

HostError MemoryDosHost::CreateEmptyFile(HostFolder& folder, std::string_view name,
                                         std::unique_ptr<HostFile>& file) {
  const DosPath& path = static_cast<Folder&>(folder).path;
  if (!Ready(path.drive)) return HostError::kNotReady;
  if (FindExact(path, Text(name)) != nullptr) return HostError::kExists;
  if (drives[static_cast<std::size_t>(path.drive - 'A')].writeProtected) {
    return HostError::kWriteProtected;
  }
  if (!IdentityOfFolder(path)) return HostError::kNotFound;
  const Entry& created = NewEntry(path, Text(name), false, MemoryFile{});
  file = std::make_unique<File>(*this, created);
  return HostError::kNone;
}

HostError MemoryDosHost::ReadFile(HostFile& base, char* buffer, std::size_t size,
                                  std::size_t& got) {
  File& file = static_cast<File&>(base);
  if (file.readFails) return HostError::kIo;
  got = std::min(size, file.contents.size() - file.pos);
  std::copy_n(file.contents.data() + file.pos, got, buffer);
  file.pos += got;
  return HostError::kNone;
}

HostError MemoryDosHost::FileLength(HostFile& file, std::uint64_t& length) {
  const File& open = static_cast<File&>(file);
  length = open.lengthReadsZero ? 0 : open.contents.size();
  return HostError::kNone;
}

HostError MemoryDosHost::FileIdentity(HostFile& file, HostIdentity& identity) {
  identity = HostIdentity{1, static_cast<File&>(file).identity, 0};
  return HostError::kNone;
}

// --- MemoryDosFiles ---

MemoryDosFiles::MemoryDosFiles()
    // A small buffer, so that reads cross its edges as they do on DOS.
    : files_(std::make_unique<PortableDosFiles>(host_, 128)) {}

MemoryDosFiles::~MemoryDosFiles() = default;

void MemoryDosFiles::RouteThrough(DosHost& host) {
  files_ = std::make_unique<PortableDosFiles>(host, 128);
  started_ = false;
}

MemoryDosHost::Drive& MemoryDosFiles::DriveOf(char letter) {
  const char drive = DriveLetter(letter);
  if (drive == 0) Misuse(std::string("no drive letter: ") + letter);
  return host_.drives[static_cast<std::size_t>(drive - 'A')];
}

const MemoryDosHost::Drive& MemoryDosFiles::DriveOf(char letter) const {
  return const_cast<MemoryDosFiles*>(this)->DriveOf(letter);
}

const MemoryDosFiles::Entry* MemoryDosFiles::Find(const DosPath& directory,
                                                  const Text& name) const {
  const Entry* best = nullptr;
  for (const Entry& entry : host_.entries) {
    if (entry.removed || entry.parent != directory || !SameNameIgnoringCase(entry.name, name)) {
      continue;
    }
    if (entry.name == name) return &entry;
    if (best == nullptr || entry.name < best->name) best = &entry;
  }
  return best;
}

MemoryDosFiles::Entry* MemoryDosFiles::Find(const DosPath& directory, const Text& name) {
  return const_cast<Entry*>(std::as_const(*this).Find(directory, name));
}

std::optional<DosPath> MemoryDosFiles::FindDirectory(const DosPath& path) const {
  if (!DriveOf(path.drive).present) return std::nullopt;
  DosPath found{path.drive, {}};
  for (const Text& name : path.names) {
    const Entry* entry = Find(found, name);
    if (entry == nullptr || !entry->directory) return std::nullopt;
    found.names.push_back(entry->name);
  }
  return found;
}

DosPath MemoryDosFiles::Resolve(const Text& dosPath) const {
  try {
    CurrentDirectories current;
    for (std::size_t i = 0; i < current.size(); ++i) {
      const Text directory = CurrentDirectoryOf(static_cast<char>('A' + i));
      current[i] = ResolveDosPath(directory, 'C', {}).names;
    }
    return ResolveDosPath(dosPath, CurrentDrive(), current);
  } catch (const Failure&) {
    Misuse("not a DOS path: " + dosPath);
  }
}

const MemoryDosFiles::Entry& MemoryDosFiles::FileAt(const Text& dosPath) const {
  DosPath path = Resolve(dosPath);
  if (path.names.empty()) Misuse("a root is no file: " + dosPath);
  const Text name = path.names.back();
  path.names.pop_back();
  const std::optional<DosPath> directory = FindDirectory(path);
  const Entry* entry = directory ? Find(*directory, name) : nullptr;
  if (entry == nullptr || entry->directory) Misuse("no such file: " + dosPath);
  return *entry;
}

MemoryDosFiles::Entry& MemoryDosFiles::FileAt(const Text& dosPath) {
  return const_cast<Entry&>(std::as_const(*this).FileAt(dosPath));
}

void MemoryDosFiles::Enter(const std::string& call, const char* operation) {
  calls.push_back(call);
  for (auto it = planned_.begin(); it != planned_.end(); ++it) {
    if (it->operation == operation && --it->callsLeft == 0) {
      const FailureCode code = it->code;
      planned_.erase(it);
      throw Failure{code, std::string("failure on demand: ") + operation};
    }
  }
  if (!started_ && std::string(operation) != "Start") {
    files_->Start();
    started_ = true;
  }
}

// Set-up and inspection

void MemoryDosFiles::AddDrive(char letter) { DriveOf(letter).present = true; }

void MemoryDosFiles::SetDriveNotReady(char letter, bool notReady) {
  DriveOf(letter).notReady = notReady;
}

void MemoryDosFiles::SetWriteProtected(char drive, bool writeProtected) {
  DriveOf(drive).writeProtected = writeProtected;
}

void MemoryDosFiles::AddDirectory(const Text& dosPath) {
  const DosPath path = Resolve(dosPath);
  if (!DriveOf(path.drive).present) Misuse("drive not added: " + dosPath);
  DosPath parent{path.drive, {}};
  for (const Text& name : path.names) {
    const Entry* entry = Find(parent, name);
    if (entry == nullptr || entry->name != name) {
      entry = &host_.NewEntry(parent, name, true, {});
    } else if (!entry->directory) {
      Misuse("a file is in the way: " + dosPath);
    }
    parent.names.push_back(entry->name);
  }
}

void MemoryDosFiles::AddFile(const Text& dosPath, const Text& contents, std::uint32_t attributes) {
  DosPath path = Resolve(dosPath);
  if (path.names.empty()) Misuse("a root is no file: " + dosPath);
  const Text name = path.names.back();
  path.names.pop_back();
  const std::optional<DosPath> directory = FindDirectory(path);
  if (!directory) Misuse("no such directory for " + dosPath);
  Entry* entry = Find(*directory, name);
  if (entry != nullptr && entry->name == name) {
    if (entry->directory) Misuse("a directory is in the way: " + dosPath);
    entry->file = MemoryFile{contents, attributes};
    return;
  }
  host_.NewEntry(*directory, name, false, MemoryFile{contents, attributes});
}

void MemoryDosFiles::SetCurrent(const Text& dosPath) {
  const std::optional<DosPath> directory = FindDirectory(Resolve(dosPath));
  if (!directory) Misuse("no such directory: " + dosPath);
  host_.start = *directory;
}

bool MemoryDosFiles::Exists(const Text& dosPath) const {
  DosPath path = Resolve(dosPath);
  if (path.names.empty()) return DriveOf(path.drive).present;
  const Text name = path.names.back();
  path.names.pop_back();
  const std::optional<DosPath> directory = FindDirectory(path);
  return directory && Find(*directory, name) != nullptr;
}

Text MemoryDosFiles::Contents(const Text& dosPath) const { return FileAt(dosPath).file.contents; }

std::vector<Text> MemoryDosFiles::FileNames(const Text& dosDir) const {
  const std::optional<DosPath> directory = FindDirectory(Resolve(dosDir));
  if (!directory) Misuse("no such directory: " + dosDir);
  std::vector<Text> names;
  for (const Entry& entry : host_.entries) {
    if (!entry.removed && !entry.directory && entry.parent == *directory) {
      names.push_back(entry.name);
    }
  }
  return names;
}

char MemoryDosFiles::CurrentDrive() const {
  return started_ ? files_->CurrentDrive() : host_.start.drive;
}

Text MemoryDosFiles::CurrentDirectoryOf(char drive) const {
  const char letter = DriveLetter(drive);
  if (letter == 0) Misuse(std::string("no drive letter: ") + drive);
  if (started_) return files_->CurrentDirectoryOf(letter);
  return FormatDosPath(letter == host_.start.drive ? host_.start : DosPath{letter, {}});
}

bool MemoryDosFiles::FileIsOpen() const { return host_.openFiles > 0; }

// The host opens every file for reading only.
bool MemoryDosFiles::FileIsOpenReadOnly() const { return FileIsOpen(); }

void MemoryDosFiles::FailOn(const std::string& operation, FailureCode code, int nth) {
  if (std::find(std::begin(kOperations), std::end(kOperations), operation) ==
      std::end(kOperations)) {
    Misuse("no such operation: " + operation);
  }
  if (operation == "CurrentDirectory" || operation == "CloseFile") {
    Misuse(operation + " never fails");
  }
  if (nth < 1) Misuse("calls are counted from 1");
  planned_.push_back(PlannedFailure{operation, nth, code});
}

void MemoryDosFiles::SetUndeletable(const Text& dosPath, bool undeletable) {
  FileAt(dosPath).undeletable = undeletable;
}

void MemoryDosFiles::SetUnopenable(const Text& dosPath, bool unopenable) {
  FileAt(dosPath).unopenable = unopenable;
}

void MemoryDosFiles::SetDosAttribValue(const Text& dosPath, const std::string& value) {
  FileAt(dosPath).dosAttribValue = value;
}

void MemoryDosFiles::SetAttributesUnreadable(const Text& dosPath, bool unreadable) {
  FileAt(dosPath).attributesUnreadable = unreadable;
}

void MemoryDosFiles::SetAttributesSayGone(const Text& dosPath, bool sayGone) {
  FileAt(dosPath).attributesSayGone = sayGone;
}

void MemoryDosFiles::SetLengthReadsZero(const Text& dosPath, bool readsZero) {
  FileAt(dosPath).lengthReadsZero = readsZero;
}

void MemoryDosFiles::SetReadFails(const Text& dosPath, bool fails) {
  FileAt(dosPath).readFails = fails;
}

// The file system: the program's rules over the host

void MemoryDosFiles::Start() {
  Enter("Start", "Start");
  files_->Start();
  started_ = true;
}

Text MemoryDosFiles::CurrentDirectory() {
  Enter("CurrentDirectory", "CurrentDirectory");
  return files_->CurrentDirectory();
}

void MemoryDosFiles::OpenOrCreateFile(const Text& name) {
  Enter("OpenOrCreateFile(" + name + ")", "OpenOrCreateFile");
  files_->OpenOrCreateFile(name);
}

std::int32_t MemoryDosFiles::FileLength() {
  Enter("FileLength", "FileLength");
  return files_->FileLength();
}

void MemoryDosFiles::CloseFile() {
  Enter("CloseFile", "CloseFile");
  files_->CloseFile();
}

void MemoryDosFiles::OpenTextFile(const Text& name) {
  Enter("OpenTextFile(" + name + ")", "OpenTextFile");
  files_->OpenTextFile(name);
}

bool MemoryDosFiles::AtEndOfText() {
  Enter("AtEndOfText", "AtEndOfText");
  return files_->AtEndOfText();
}

Text MemoryDosFiles::ReadTextLine() {
  Enter("ReadTextLine", "ReadTextLine");
  return files_->ReadTextLine();
}

void MemoryDosFiles::DeleteMatchingFiles(const Text& pattern) {
  Enter("DeleteMatchingFiles(" + pattern + ")", "DeleteMatchingFiles");
  files_->DeleteMatchingFiles(pattern);
}

void MemoryDosFiles::SelectDrive(const Text& drive) {
  Enter("SelectDrive(" + drive + ")", "SelectDrive");
  files_->SelectDrive(drive);
}

void MemoryDosFiles::ChangeDirectory(const Text& path) {
  Enter("ChangeDirectory(" + path + ")", "ChangeDirectory");
  files_->ChangeDirectory(path);
}

Text MemoryDosFiles::FirstMatchingFile(const Text& pattern) {
  Enter("FirstMatchingFile(" + pattern + ")", "FirstMatchingFile");
  return files_->FirstMatchingFile(pattern);
}

}  // namespace tovrin
