#include "doubles/memory_dos_files.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/dos_attributes.h"
#include "platform/dos_pattern.h"
#include "platform/text_reader.h"

namespace tovrin {
namespace {

const char* const kOperations[] = {"Start",           "CurrentDirectory",  "OpenOrCreateFile",
                                   "FileLength",      "CloseFile",         "OpenTextFile",
                                   "AtEndOfText",     "ReadTextLine",      "SelectDrive",
                                   "ChangeDirectory", "FirstMatchingFile", "DeleteMatchingFiles"};

[[noreturn]] void Misuse(const std::string& what) {
  throw std::invalid_argument("MemoryDosFiles: " + what);
}

// Hands out a copy of the file's bytes taken when it was opened, as an open host file keeps
// its contents when the name goes away.
class ContentsSource : public ByteSource {
 public:
  explicit ContentsSource(Text contents) : contents_(std::move(contents)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, contents_.size() - pos_);
    std::copy_n(contents_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  std::size_t Size() const { return contents_.size(); }

 private:
  Text contents_;
  std::size_t pos_ = 0;
};

}  // namespace

struct MemoryDosFiles::OpenFile {
  explicit OpenFile(const Text& contents, bool readOnlyOpen)
      : source(contents), reader(source, 128), readOnly(readOnlyOpen) {}
  ContentsSource source;
  TextReader reader;  // a small buffer, so that reads cross its edges as they do on DOS
  bool readOnly;
};

MemoryDosFiles::MemoryDosFiles() { drives_['C' - 'A'].present = true; }
MemoryDosFiles::~MemoryDosFiles() = default;

MemoryDosFiles::Drive& MemoryDosFiles::DriveOf(char letter) {
  const char drive = DriveLetter(letter);
  if (drive == 0) Misuse(std::string("no drive letter: ") + letter);
  return drives_[static_cast<std::size_t>(drive - 'A')];
}

const MemoryDosFiles::Drive& MemoryDosFiles::DriveOf(char letter) const {
  return const_cast<MemoryDosFiles*>(this)->DriveOf(letter);
}

const MemoryDosFiles::Entry* MemoryDosFiles::Find(const DosPath& directory,
                                                  const Text& name) const {
  const Entry* best = nullptr;
  for (const Entry& entry : entries_) {
    if (entry.parent != directory || !SameNameIgnoringCase(entry.name, name)) continue;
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
    return ResolveDosPath(dosPath, currentDrive_, current_);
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

DosPath MemoryDosFiles::Here() const {
  const Drive& drive = DriveOf(currentDrive_);
  if (!drive.present) throw Failure{FailureCode::kInvalidDrive, "no such drive"};
  if (drive.notReady) throw Failure{FailureCode::kDriveNotReady, "drive not ready"};
  const std::optional<DosPath> here = FindDirectory(
      DosPath{currentDrive_, current_[static_cast<std::size_t>(currentDrive_ - 'A')]});
  if (!here) throw Failure{FailureCode::kPathNotFound, "current directory is gone"};
  return *here;
}

MemoryDosFiles::Kind MemoryDosFiles::KindOf(const Entry& entry) {
  if (entry.directory) return Kind::kNotFound;
  if (!entry.name.empty() && entry.name[0] == '.') return Kind::kNotFound;  // hidden by name
  if (entry.attributesUnreadable) return Kind::kUnclassified;
  DosAttributes attributes{entry.file.attributes};
  if (entry.dosAttribValue) {
    const std::optional<DosAttributes> decoded = DecodeDosAttrib(*entry.dosAttribValue);
    if (!decoded) return Kind::kUnclassified;
    attributes = *decoded;
  }
  if (attributes.hidden() || attributes.system()) return Kind::kNotFound;
  if (attributes.readOnly()) return Kind::kReadOnly;
  return Kind::kOrdinary;
}

MemoryDosFiles::Entry& MemoryDosFiles::NewEntry(const DosPath& parent, const Text& name,
                                                bool directory, MemoryFile file) {
  Entry entry;
  entry.parent = parent;
  entry.name = name;
  entry.directory = directory;
  entry.file = std::move(file);
  entry.identity = nextIdentity_++;
  entries_.push_back(std::move(entry));
  return entries_.back();
}

void MemoryDosFiles::Record(const std::string& call) { calls.push_back(call); }

void MemoryDosFiles::FailIfPlanned(const std::string& operation) {
  for (auto it = planned_.begin(); it != planned_.end();) {
    if (it->operation == operation && --it->callsLeft == 0) {
      const FailureCode code = it->code;
      planned_.erase(it);
      throw Failure{code, "failure on demand: " + operation};
    }
    ++it;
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
      entry = &NewEntry(parent, name, true, {});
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
  NewEntry(*directory, name, false, MemoryFile{contents, attributes});
}

void MemoryDosFiles::SetCurrent(const Text& dosPath) {
  const std::optional<DosPath> directory = FindDirectory(Resolve(dosPath));
  if (!directory) Misuse("no such directory: " + dosPath);
  currentDrive_ = directory->drive;
  current_[static_cast<std::size_t>(directory->drive - 'A')] = directory->names;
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
  for (const Entry& entry : entries_) {
    if (!entry.directory && entry.parent == *directory) names.push_back(entry.name);
  }
  return names;
}

char MemoryDosFiles::CurrentDrive() const { return currentDrive_; }

Text MemoryDosFiles::CurrentDirectoryOf(char drive) const {
  const char letter = DriveLetter(drive);
  if (letter == 0) Misuse(std::string("no drive letter: ") + drive);
  return FormatDosPath(DosPath{letter, current_[static_cast<std::size_t>(letter - 'A')]});
}

bool MemoryDosFiles::FileIsOpen() const { return open_ != nullptr; }

bool MemoryDosFiles::FileIsOpenReadOnly() const { return open_ != nullptr && open_->readOnly; }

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

// The file system

void MemoryDosFiles::Start() {
  Record("Start");
  FailIfPlanned("Start");
}

Text MemoryDosFiles::CurrentDirectory() {
  Record("CurrentDirectory");
  return CurrentDirectoryOf(currentDrive_);
}

void MemoryDosFiles::Open(const Entry& file, bool readOnly) {
  open_ = std::make_unique<OpenFile>(file.file.contents, readOnly);
}

void MemoryDosFiles::OpenOrCreateFile(const Text& name) {
  Record("OpenOrCreateFile(" + name + ")");
  FailIfPlanned("OpenOrCreateFile");
  openedList_.reset();
  const DosPath here = Here();
  const bool writeProtected = DriveOf(here.drive).writeProtected;
  // An existing file is opened for reading only, as on the host; so is one created.
  if (const Entry* entry = Find(here, name)) {
    if (entry->directory) throw Failure{FailureCode::kAccessDenied, "a directory: " + name};
    if (entry->unopenable) throw Failure{FailureCode::kAccessDenied, "cannot open " + name};
    Open(*entry, true);
    openedList_ = OpenedList{here, entry->identity};
    return;
  }
  if (writeProtected) throw Failure{FailureCode::kAccessDenied, "cannot create " + name};
  const Entry& created = NewEntry(here, name, false, MemoryFile{});
  Open(created, true);
  openedList_ = OpenedList{here, created.identity};
}

std::int32_t MemoryDosFiles::FileLength() {
  Record("FileLength");
  FailIfPlanned("FileLength");
  if (!open_) throw Failure{FailureCode::kFileNotOpen, "no file open"};
  return static_cast<std::int32_t>(open_->source.Size());
}

void MemoryDosFiles::CloseFile() {
  Record("CloseFile");
  open_.reset();
}

void MemoryDosFiles::OpenTextFile(const Text& name) {
  Record("OpenTextFile(" + name + ")");
  FailIfPlanned("OpenTextFile");
  const Entry* entry = Find(Here(), name);
  if (entry == nullptr) throw Failure{FailureCode::kFileNotFound, "no file " + name};
  if (entry->directory || entry->unopenable) {
    throw Failure{FailureCode::kAccessDenied, "cannot open " + name};
  }
  Open(*entry, true);
}

bool MemoryDosFiles::AtEndOfText() {
  Record("AtEndOfText");
  FailIfPlanned("AtEndOfText");
  if (!open_) throw Failure{FailureCode::kFileNotOpen, "no file open"};
  return open_->reader.AtEnd();
}

Text MemoryDosFiles::ReadTextLine() {
  Record("ReadTextLine");
  FailIfPlanned("ReadTextLine");
  if (!open_) throw Failure{FailureCode::kFileNotOpen, "no file open"};
  return open_->reader.ReadLine();
}

void MemoryDosFiles::DeleteListFile(const DosPath& here, bool writeProtected) {
  // Only the very file OpenOrCreateFile opened last in this directory, and only while it is
  // empty, as on the host: never a case variant beside it, never a list that holds bytes.
  if (!openedList_ || openedList_->directory != here) {
    throw Failure{FailureCode::kFileNotFound, "the list file was not opened here"};
  }
  const std::uint64_t identity = openedList_->identity;
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.identity == identity; });
  if (it == entries_.end()) throw Failure{FailureCode::kFileNotFound, "the list file is gone"};
  switch (KindOf(*it)) {
    case Kind::kNotFound:
      throw Failure{FailureCode::kFileNotFound, "not ordinary: " + it->name};
    case Kind::kReadOnly:
      throw Failure{FailureCode::kAccessDenied, "read-only: " + it->name};
    case Kind::kUnclassified:
      throw Failure{FailureCode::kAccessDenied, "attributes unknown: " + it->name};
    case Kind::kOrdinary:
      break;
  }
  if (it->undeletable || writeProtected) {
    throw Failure{FailureCode::kAccessDenied, "cannot delete " + it->name};
  }
  if (!it->file.contents.empty()) {
    throw Failure{FailureCode::kAccessDenied, "holds bytes: " + it->name};
  }
  entries_.erase(it);
  openedList_.reset();
}

void MemoryDosFiles::DeleteMatchingFiles(const Text& pattern) {
  Record("DeleteMatchingFiles(" + pattern + ")");
  FailIfPlanned("DeleteMatchingFiles");
  const DosPath here = Here();
  const bool writeProtected = DriveOf(here.drive).writeProtected;
  if (SameNameIgnoringCase(pattern, "TOVRIN.BBS")) {
    DeleteListFile(here, writeProtected);
    return;
  }
  bool found = false;
  for (std::size_t i = 0; i < entries_.size();) {
    const Entry& entry = entries_[i];
    const Kind kind = KindOf(entry);
    if (entry.parent != here || kind == Kind::kNotFound ||
        !MatchesDosPattern(pattern, entry.name)) {
      ++i;
      continue;
    }
    found = true;
    if (kind == Kind::kReadOnly) {
      throw Failure{FailureCode::kAccessDenied, "read-only: " + entry.name};
    }
    if (kind == Kind::kUnclassified) {
      throw Failure{FailureCode::kAccessDenied, "attributes unknown: " + entry.name};
    }
    if (entry.undeletable || writeProtected) {
      throw Failure{FailureCode::kAccessDenied, "cannot delete " + entry.name};
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!found) throw Failure{FailureCode::kFileNotFound, "no file matches " + pattern};
}

void MemoryDosFiles::SelectDrive(const Text& drive) {
  Record("SelectDrive(" + drive + ")");
  FailIfPlanned("SelectDrive");
  const char letter = drive.empty() ? 0 : DriveLetter(drive[0]);
  if (letter == 0) throw Failure{FailureCode::kInvalidDrive, "no drive letter"};
  currentDrive_ = letter;
}

void MemoryDosFiles::ChangeDirectory(const Text& path) {
  Record("ChangeDirectory(" + path + ")");
  FailIfPlanned("ChangeDirectory");
  const DosPath target = ResolveDosPath(path, currentDrive_, current_);
  const Drive& drive = DriveOf(target.drive);
  if (!drive.present) throw Failure{FailureCode::kInvalidDrive, "no such drive"};
  if (drive.notReady) throw Failure{FailureCode::kDriveNotReady, "drive not ready"};
  const std::optional<DosPath> directory = FindDirectory(target);
  if (!directory) throw Failure{FailureCode::kPathNotFound, "no such directory"};
  current_[static_cast<std::size_t>(target.drive - 'A')] = directory->names;
}

Text MemoryDosFiles::FirstMatchingFile(const Text& pattern) {
  Record("FirstMatchingFile(" + pattern + ")");
  try {
    FailIfPlanned("FirstMatchingFile");
    const DosPath here = Here();
    // A file that cannot be classified is found, as on the host; its deletion fails.
    for (const Entry& entry : entries_) {
      if (entry.parent == here && KindOf(entry) != Kind::kNotFound &&
          MatchesDosPattern(pattern, entry.name)) {
        return entry.name;
      }
    }
  } catch (const Failure&) {
    // The directory cannot be read: it holds no files.
  }
  return "";
}

}  // namespace tovrin
