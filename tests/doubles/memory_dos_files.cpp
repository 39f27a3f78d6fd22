/*
 * Runs the program's DOS file rules over an in-memory host and gives tests direct control of what
 * that host holds. Operations go through the PortableDosFiles in files_, while set-up and most
 * inspection bypass it and work on host_ by exact full path. Both sides share host_, so a flag set
 * on an entry takes effect at the next host call that reads it. The started_ flag joins them:
 * until the rules have started, the current drive and directory are taken from the host's start
 * folder.
 */
#include "doubles/memory_dos_files.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tovrin {
namespace {

// Never returns, so the code after a check may rely on it: FileAt dereferences its pointer right
// after the test that calls this for nullptr.
[[noreturn]] void Misuse(const std::string& what) {
  throw std::invalid_argument("MemoryDosFiles: " + what);
}

// A full path as the set-up helpers take it: a drive letter, a colon, a backslash and the
// names below the root, each written as it is stored.
DosPath Exact(const Text& dosPath) {
  // The size is tested first because the index reads after it need three characters. "C:\" passes
  // with no names and stands for the root.
  if (dosPath.size() < 3 || DriveLetter(dosPath[0]) == 0 || dosPath[1] != ':' ||
      dosPath[2] != '\\') {
    Misuse("not a full path: " + dosPath);
  }
  DosPath path{DriveLetter(dosPath[0]), {}};
  std::size_t pos = 3;
  while (pos < dosPath.size()) {
    // The last name has no backslash after it, so find gives npos and min turns that into the end
    // of the text. In "D:\MAIL\NET" the names run from 3 to 7 and from 8 to 11.
    const std::size_t end = std::min(dosPath.find('\\', pos), dosPath.size());
    const Text name = dosPath.substr(pos, end - pos);
    // Two backslashes together give an empty name. Dots are refused because nothing here resolves
    // them: names are compared as stored.
    if (name.empty() || name == "." || name == "..") Misuse("not a name: " + dosPath);
    path.names.push_back(name);
    pos = end + 1;
    // A final backslash would leave pos at the end of the text and the loop would stop without
    // complaint. In "D:\MAIL\" it is at 7, one less than the size of 8.
    if (end == dosPath.size() - 1) Misuse("a trailing backslash: " + dosPath);
  }
  return path;
}

// The path of the folder an entry is in, and the entry's name.
std::pair<DosPath, Text> Split(const Text& dosPath) {
  DosPath path = Exact(dosPath);
  if (path.names.empty()) Misuse("a root is no entry: " + dosPath);
  // The name is moved out before pop_back destroys the string that held it.
  Text name = std::move(path.names.back());
  path.names.pop_back();
  return {std::move(path), std::move(name)};
}

}  // namespace

// host_ is declared before files_, so it exists when the rules are built over it and is destroyed
// after them. An open File needs that order, as its destructor counts itself out of the host.
MemoryDosFiles::MemoryDosFiles()
    // A small buffer, so that reads cross its edges as they do on DOS.
    : files_(std::make_unique<PortableDosFiles>(host_, 128)) {}

MemoryDosFiles::~MemoryDosFiles() = default;

// Replaces the rules object, so whatever state the old one had is dropped. The preview witness is
// handed on, and clearing started_ makes the next operation start the new rules.
void MemoryDosFiles::RouteThrough(DosHost& host) {
  files_ = std::make_unique<PortableDosFiles>(host, 128);
  if (witness_ != nullptr) files_->Preview(*witness_);
  started_ = false;
}

// The letter is checked before it becomes an index into the 26 drives: 'D' gives 3.
MemoryDosHost::Drive& MemoryDosFiles::DriveOf(char letter) {
  const char drive = DriveLetter(letter);
  if (drive == 0) Misuse(std::string("no drive letter: ") + letter);
  return host_.drives[static_cast<std::size_t>(drive - 'A')];
}

const MemoryDosHost::Drive& MemoryDosFiles::DriveOf(char letter) const {
  return const_cast<MemoryDosFiles*>(this)->DriveOf(letter);
}

// The const_cast is needed only because FindExact is not const; it changes nothing. The pointer
// leads into the host's entries vector, so it must not be kept across a NewEntry, which may move
// them.
const MemoryDosFiles::Entry* MemoryDosFiles::At(const DosPath& path) const {
  if (path.names.empty()) return nullptr;
  DosPath parent = path;
  parent.names.pop_back();
  return const_cast<MemoryDosHost&>(host_).FindExact(parent, path.names.back());
}

bool MemoryDosFiles::IsDirectory(const DosPath& path) const {
  // A root has no entry, so the drive's present flag answers for it. A drive that is present but
  // not ready still counts, which lets tests set up files on it.
  if (path.names.empty()) return DriveOf(path.drive).present;
  const Entry* entry = At(path);
  return entry != nullptr && entry->directory;
}

const MemoryDosFiles::Entry& MemoryDosFiles::FileAt(const Text& dosPath) const {
  const Entry* entry = At(Exact(dosPath));
  if (entry == nullptr || entry->directory) Misuse("no such file: " + dosPath);
  return *entry;
}

MemoryDosFiles::Entry& MemoryDosFiles::FileAt(const Text& dosPath) {
  // Casting const away is sound here because this object, and so the entry in its host_, is not
  // const.
  return const_cast<Entry&>(std::as_const(*this).FileAt(dosPath));
}

const MemoryDosFiles::Entry& MemoryDosFiles::DirectoryAt(const Text& dosPath) const {
  const Entry* entry = At(Exact(dosPath));
  if (entry == nullptr || !entry->directory) Misuse("no such directory (not a root): " + dosPath);
  return *entry;
}

void MemoryDosFiles::Enter() {
  if (!started_) {
    files_->Start();
    // Set only after Start has returned, so if it throws, the next operation tries again.
    started_ = true;
  }
}

// Set-up and inspection

void MemoryDosFiles::AddDrive(char letter) { DriveOf(letter).present = true; }

void MemoryDosFiles::SetDriveNotReady(char letter, bool notReady) {
  // Does not make the drive present: the host calls a drive ready only when it is present and not
  // marked here.
  DriveOf(letter).notReady = notReady;
}

void MemoryDosFiles::SetWriteProtected(char drive, bool writeProtected) {
  DriveOf(drive).writeProtected = writeProtected;
}

void MemoryDosFiles::AddDirectory(const Text& dosPath) {
  const DosPath path = Exact(dosPath);
  if (!DriveOf(path.drive).present) Misuse("drive not added: " + dosPath);
  // Walks down from the root and creates each missing level. For "D:\MAIL\NET" it looks for MAIL
  // in the root, then for NET in D:\MAIL; folders that exist are kept, so a repeated call changes
  // nothing.
  DosPath parent{path.drive, {}};
  for (const Text& name : path.names) {
    const Entry* entry = host_.FindExact(parent, name);
    if (entry == nullptr) {
      host_.NewEntry(parent, name, true, {});
    } else if (!entry->directory) {
      Misuse("a file is in the way: " + dosPath);
    }
    parent.names.push_back(name);
  }
}

void MemoryDosFiles::AddFile(const Text& dosPath, const Text& contents, std::uint32_t attributes) {
  const auto [directory, name] = Split(dosPath);
  if (!IsDirectory(directory)) Misuse("no such directory for " + dosPath);
  Entry* entry = host_.FindExact(directory, name);
  if (entry != nullptr) {
    if (entry->directory) Misuse("a directory is in the way: " + dosPath);
    // Only the contents and attribute bits are replaced. The entry keeps its place in the
    // directory order, its identity and any refusal flags set on it.
    entry->file = MemoryFile{contents, attributes};
    return;
  }
  host_.NewEntry(directory, name, false, MemoryFile{contents, attributes});
}

void MemoryDosFiles::SetCurrent(const Text& dosPath) {
  const DosPath directory = Exact(dosPath);
  if (!IsDirectory(directory)) Misuse("no such directory: " + dosPath);
  // Only the host's start folder changes. Once started_ is set, CurrentDrive and
  // CurrentDirectoryOf ask the rules instead.
  host_.start = directory;
}

bool MemoryDosFiles::Exists(const Text& dosPath) const {
  const DosPath path = Exact(dosPath);
  // At gives nullptr for a root, so a root has to be answered from its drive.
  if (path.names.empty()) return DriveOf(path.drive).present;
  return At(path) != nullptr;
}

Text MemoryDosFiles::Contents(const Text& dosPath) const { return FileAt(dosPath).file.contents; }

std::vector<Text> MemoryDosFiles::FileNames(const Text& dosDir) const {
  const DosPath directory = Exact(dosDir);
  if (!IsDirectory(directory)) Misuse("no such directory: " + dosDir);
  std::vector<Text> names;
  for (const Entry& entry : host_.entries) {
    // Deleted entries stay in the vector with removed set, so they must be skipped. Comparing the
    // whole parent path leaves out files in subfolders.
    if (!entry.removed && !entry.directory && entry.parent == directory) {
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
  // Before the start, a drive other than the starting one is shown at its root.
  return FormatDosPath(letter == host_.start.drive ? host_.start : DosPath{letter, {}});
}

// Counts the host's live File objects, whether they came from opening or from creating a file.
bool MemoryDosFiles::FileIsOpen() const { return host_.openFiles > 0; }

// The host opens every file for reading only.
bool MemoryDosFiles::FileIsOpenReadOnly() const { return FileIsOpen(); }

void MemoryDosFiles::SetUndeletable(const Text& dosPath, bool undeletable) {
  FileAt(dosPath).undeletable = undeletable;
}

void MemoryDosFiles::SetUnopenable(const Text& dosPath, bool unopenable) {
  // Read by the host only when it opens a file for reading, so the file can still be inspected and
  // deleted.
  FileAt(dosPath).unopenable = unopenable;
}

void MemoryDosFiles::SetDosAttribValue(const Text& dosPath, const std::string& value) {
  FileAt(dosPath).dosAttribValue = value;
}

void MemoryDosFiles::SetAttributesUnreadable(const Text& dosPath, bool unreadable) {
  FileAt(dosPath).attributesUnreadable = unreadable;
}

void MemoryDosFiles::SetAttributesSayGone(const Text& dosPath, bool sayGone) {
  // When this and SetAttributesUnreadable are both set, this one decides the error the host gives.
  FileAt(dosPath).attributesSayGone = sayGone;
}

void MemoryDosFiles::SetLengthReadsZero(const Text& dosPath, bool readsZero) {
  // Affects the length of an opened file only; Inspect still reports the real size. The flag is
  // copied at opening, so set it before the file is opened.
  FileAt(dosPath).lengthReadsZero = readsZero;
}

void MemoryDosFiles::SetReadFails(const Text& dosPath, bool fails) {
  FileAt(dosPath).readFails = fails;
}

// The file system: the program's rules over the host

void MemoryDosFiles::Start() {
  // Starts the rules even if they have been started before, unlike Enter.
  files_->Start();
  started_ = true;
}

Text MemoryDosFiles::CurrentDirectory() {
  Enter();
  return files_->CurrentDirectory();
}

void MemoryDosFiles::OpenOrCreateFile(const Text& name) {
  Enter();
  files_->OpenOrCreateFile(name);
}

std::int32_t MemoryDosFiles::FileLength() {
  Enter();
  return files_->FileLength();
}

void MemoryDosFiles::CloseFile() {
  Enter();
  files_->CloseFile();
}

void MemoryDosFiles::OpenTextFile(const Text& name) {
  Enter();
  files_->OpenTextFile(name);
}

bool MemoryDosFiles::AtEndOfText() {
  Enter();
  return files_->AtEndOfText();
}

Text MemoryDosFiles::ReadTextLine() {
  Enter();
  return files_->ReadTextLine();
}

void MemoryDosFiles::DeleteMatchingFiles(const Text& pattern) {
  Enter();
  files_->DeleteMatchingFiles(pattern);
}

void MemoryDosFiles::SelectDrive(const Text& drive) {
  Enter();
  files_->SelectDrive(drive);
}

void MemoryDosFiles::ChangeDirectory(const Text& path) {
  Enter();
  files_->ChangeDirectory(path);
}

Text MemoryDosFiles::FirstMatchingFile(const Text& pattern) {
  Enter();
  return files_->FirstMatchingFile(pattern);
}

void MemoryDosFiles::Preview(DeletionWitness& witness) {
  // Kept by address for RouteThrough, so the witness must stay alive as long as it may be handed
  // on. Previewing can be set before the rules have started.
  witness_ = &witness;
  files_->Preview(witness);
}

bool MemoryDosFiles::Previewing() const { return files_->Previewing(); }

void MemoryDosFiles::Account(DeletionWitness* account) { files_->Account(account); }

void MemoryDosFiles::SetImmutable(const Text& dosPath, bool immutable) {
  FileAt(dosPath).immutable = immutable;
}

void MemoryDosFiles::SetWriteDenied(const Text& dosDir, bool denied) {
  // The flag lives on the folder's own entry, which is why DirectoryAt refuses a root.
  const_cast<Entry&>(DirectoryAt(dosDir)).writeDenied = denied;
}

MemoryDosHost::Entry& MemoryDosFiles::DirectoryEntry(const Text& dosDir) {
  return const_cast<Entry&>(DirectoryAt(dosDir));
}

void MemoryDosFiles::SetAppendOnly(const Text& dosPath, bool appendOnly) {
  // The root of a present drive counts as a directory here and is then refused by DirectoryEntry.
  if (IsDirectory(Exact(dosPath))) {
    DirectoryEntry(dosPath).appendOnly = appendOnly;
  } else {
    FileAt(dosPath).appendOnly = appendOnly;
  }
}

void MemoryDosFiles::SetFolderImmutable(const Text& dosDir, bool immutable) {
  DirectoryEntry(dosDir).immutable = immutable;
}

void MemoryDosFiles::AddSpecial(const Text& dosPath, HostOther kind) {
  DosPath path = Exact(dosPath);
  if (path.names.empty()) Misuse("a root is no entry: " + dosPath);
  const Text name = path.names.back();
  path.names.pop_back();
  if (!IsDirectory(path)) Misuse("no such directory for " + dosPath);
  // The kind must not be kUnknown, which the host takes to mean an ordinary file or folder. The
  // returned reference is used at once, before another entry can move it.
  host_.NewEntry(path, name, false, MemoryFile{}).special = kind;
}

}  // namespace tovrin
