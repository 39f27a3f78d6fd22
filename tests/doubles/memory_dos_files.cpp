#include "doubles/memory_dos_files.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tovrin {
namespace {

const char* const kOperations[] = {"Start",           "CurrentDirectory",  "OpenOrCreateFile",
                                   "FileLength",      "CloseFile",         "OpenTextFile",
                                   "AtEndOfText",     "ReadTextLine",      "SelectDrive",
                                   "ChangeDirectory", "FirstMatchingFile", "DeleteMatchingFiles"};

[[noreturn]] void Misuse(const std::string& what) {
  throw std::invalid_argument("MemoryDosFiles: " + what);
}

}  // namespace

MemoryDosFiles::MemoryDosFiles()
    // A small buffer, so that reads cross its edges as they do on DOS.
    : files_(std::make_unique<PortableDosFiles>(host_, 128)) {}

MemoryDosFiles::~MemoryDosFiles() = default;

void MemoryDosFiles::RouteThrough(DosHost& host) {
  files_ = std::make_unique<PortableDosFiles>(host, 128);
  if (witness_ != nullptr) files_->Preview(*witness_);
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

void MemoryDosFiles::Preview(DeletionWitness& witness) {
  witness_ = &witness;
  files_->Preview(witness);
}

bool MemoryDosFiles::Previewing() const { return files_->Previewing(); }

void MemoryDosFiles::Account(DeletionWitness* account) { files_->Account(account); }

void MemoryDosFiles::SetImmutable(const Text& dosPath, bool immutable) {
  FileAt(dosPath).immutable = immutable;
}

void MemoryDosFiles::SetWriteDenied(const Text& dosDir, bool denied) {
  const std::optional<DosPath> found = FindDirectory(Resolve(dosDir));
  if (!found || found->names.empty()) throw std::invalid_argument("no such directory: " + dosDir);
  DosPath parent = *found;
  parent.names.pop_back();
  host_.FindExact(parent, found->names.back())->writeDenied = denied;
}

}  // namespace tovrin
