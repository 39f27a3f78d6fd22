#include "platform/linux/host_dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/dos_attributes.h"
#include "platform/dos_pattern.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

// The list file. Its deletion never takes a file that holds bytes (see DeleteMatchingFiles).
constexpr const char* kListFileName = "TOVRIN.BBS";

// Where file servers keep the DOS attributes of a file.
constexpr const char* kDosAttributeName = "user.DOSATTRIB";

// getxattrat(2) (Linux 6.13 and later): an extended attribute of a name inside an open
// directory, in one call. The number is the same on every architecture.
constexpr long kGetXattrAt = 464;
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

long GetXattrAt(int directory, const char* name, char* buffer, std::size_t size) {
  XattrArgs args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
  return ::syscall(kGetXattrAt, directory, name, AT_SYMLINK_NOFOLLOW, kDosAttributeName, &args,
                   sizeof args);
}

// The call is missing from the kernel (ENOSYS) or refused by a system call filter (EPERM, which
// reading a user attribute never gives otherwise).
bool GetXattrAtMissing(int error) { return error == ENOSYS || error == EPERM; }

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A file is never opened as a terminal, and opening never waits (for a FIFO, a device).
constexpr int kFileFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

[[noreturn]] void Broken(std::string words) {
  throw Failure{FailureCode::kBrokenInstallation, std::move(words)};
}

// The failure for a host refusal; missing is the code for a name that is not there.
Failure HostFailure(int error, FailureCode missing, std::string where) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return Failure{missing, std::move(where)};
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
    case EISDIR:
    case ENXIO:
    case ENOSPC:
    case EDQUOT:
    case EMLINK:
      return Failure{FailureCode::kAccessDenied, std::move(where)};
    case ENOMEDIUM:
      return Failure{FailureCode::kDriveNotReady, std::move(where)};
    default:
      return Failure{FailureCode::kGeneralFailure, std::move(where)};
  }
}

// Writing is refused, but reading may still be allowed.
bool WritingRefused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::optional<std::string> WorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  if (buffer.empty() || buffer.front() != '/') return std::nullopt;  // unreachable from "/"
  return RealPath(buffer);
}

// True when the resolved directory root is path or holds it.
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path.front() == '/';
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::vector<Text> SplitHostPath(const std::string& path) {
  std::vector<Text> names;
  std::size_t pos = 0;
  while (pos < path.size()) {
    const std::size_t end = std::min(path.find('/', pos), path.size());
    if (end > pos) names.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

// A directory read entry by entry, in its own order, through a buffer of fixed size.
class DirectoryStream {
 public:
  // Takes fd, a directory opened for reading.
  explicit DirectoryStream(int fd) : dir_(::fdopendir(fd)) {
    if (dir_ == nullptr) ::close(fd);
  }
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return ::dirfd(dir_); }
  // The next entry other than "." and "..", or null at the end or after a read error.
  const dirent* Next() {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) {
        failed_ = errno != 0;
        return nullptr;
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return entry;
    }
  }
  bool Failed() const { return failed_; }

 private:
  DIR* dir_;
  bool failed_ = false;
};

// Deletes one entry of an open directory: gives nothing when it is gone, also when it was gone
// already, and the failure when the host refuses. With onlyEmpty, a file that holds bytes stays,
// checked on the file itself just before it goes.
std::optional<Failure> DeleteEntry(int directory, const char* name, bool onlyEmpty) {
  if (onlyEmpty) {
    struct stat status;
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return std::nullopt;
      return HostFailure(errno, FailureCode::kAccessDenied, "cannot delete the file");
    }
    if (!S_ISREG(status.st_mode) || status.st_size != 0) {
      return Failure{FailureCode::kAccessDenied, "file is not empty"};
    }
  }
  if (::unlinkat(directory, name, 0) != 0 && errno != ENOENT) {
    return HostFailure(errno, FailureCode::kAccessDenied, "cannot delete the file");
  }
  return std::nullopt;
}

// A name the host can take as one name inside a directory.
bool IsPlainName(const Text& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == Text::npos;
}

}  // namespace

// Reads the open file for the text reader.
class HostDosFiles::FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw Failure{FailureCode::kReadFault, "cannot read the file"};
    }
  }

 private:
  int fd_;
};

HostDosFiles::Descriptor& HostDosFiles::Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int HostDosFiles::Descriptor::Release() { return std::exchange(fd_, -1); }

void HostDosFiles::Descriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

HostDosFiles::HostDosFiles(std::function<std::optional<std::string>(const std::string&)> getenv,
                           std::string hostCurrentDirectory)
    : getenv_(std::move(getenv)), hostCurrentDirectory_(std::move(hostCurrentDirectory)) {}

HostDosFiles::~HostDosFiles() = default;

void HostDosFiles::Start() {
  CloseFile();
  for (Drive& drive : drives_) drive = Drive{};
  for (std::vector<Text>& names : names_) names.clear();
  currentDrive_ = 'C';

  // The DOS attributes are read by directory and name, or else through the open directory's
  // entry in /proc.
  attributesByName_ = !(GetXattrAt(AT_FDCWD, "/", nullptr, 0) < 0 && GetXattrAtMissing(errno));
  if (!attributesByName_ && ::access("/proc/self/fd", X_OK) != 0) Broken("/proc is not mounted");

  std::array<std::optional<std::string>, 26> resolved;
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    const std::string setting = "TOVRIN_DRIVE_" + std::string(1, static_cast<char>('A' + i));
    std::optional<std::string> value = getenv_(setting);
    if (!value && 'A' + i == 'C') value = "/";
    if (!value) continue;
    if (value->empty() || value->front() != '/') Broken(setting + " is not an absolute path");
    drives_[i].mapped = true;
    drives_[i].hostRoot = *value;
    OpenRoot(drives_[i]);  // a drive that cannot be opened now is not ready
    resolved[i] = RealPath(*value);
  }

  const std::optional<std::string> here =
      hostCurrentDirectory_.empty() ? WorkingDirectory() : RealPath(hostCurrentDirectory_);
  if (!here) Broken("the current directory cannot be found");

  std::size_t home = drives_.size();
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    if (!resolved[i] || !Holds(*resolved[i], *here)) continue;
    if (home == drives_.size() || resolved[i]->size() > resolved[home]->size()) home = i;
  }
  if (home == drives_.size()) {
    Broken("the current directory is on no drive (set TOVRIN_DRIVE_<letter>)");
  }

  const std::vector<Text> names = SplitHostPath(here->substr(resolved[home]->size()));
  for (const Text& name : names) {
    if (name.find_first_of("\\*?:") != Text::npos) {
      Broken("the current directory holds a name DOS cannot write");
    }
  }

  const char letter = static_cast<char>('A' + home);
  Drive& drive = drives_[home];
  if (!OpenRoot(drive)) Broken("TOVRIN_DRIVE_" + std::string(1, letter) + " cannot be opened");
  try {
    std::vector<Text> hostNames;
    drive.current = Enter(drive, names, hostNames);
    names_[home] = std::move(hostNames);
  } catch (const Failure&) {
    Broken("the current directory cannot be entered");
  }
  currentDrive_ = letter;
}

bool HostDosFiles::OpenRoot(Drive& drive) {
  if (drive.root.IsOpen()) return true;
  Descriptor root(::open(drive.hostRoot.c_str(), kDirectoryFlags));
  if (!root.IsOpen()) return false;
  // The root must also be searchable: "." is looked up in it.
  Descriptor current(::openat(root.Get(), ".", kDirectoryFlags));
  if (!current.IsOpen()) return false;
  drive.root = std::move(root);
  drive.current = std::move(current);
  names_[static_cast<std::size_t>(&drive - drives_.data())].clear();
  return true;
}

HostDosFiles::Drive& HostDosFiles::PresentDrive(char letter) {
  Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
  if (!drive.mapped) throw Failure{FailureCode::kInvalidDrive, "drive is not present"};
  if (!OpenRoot(drive)) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  return drive;
}

int HostDosFiles::CurrentDirectoryDescriptor() { return PresentDrive(currentDrive_).current.Get(); }

HostDosFiles::Descriptor HostDosFiles::Enter(Drive& drive, const std::vector<Text>& names,
                                             std::vector<Text>& hostNames) {
  hostNames.clear();
  Descriptor directory(::openat(drive.root.Get(), ".", kDirectoryFlags));
  if (!directory.IsOpen()) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  for (const Text& name : names) {
    if (!IsPlainName(name)) throw Failure{FailureCode::kPathNotFound, "not a directory name"};
    const std::optional<std::string> hostName = FindName(directory.Get(), name);
    if (!hostName) throw Failure{FailureCode::kPathNotFound, "directory not found"};
    // A symbolic link is followed here, as the host follows it.
    Descriptor next(::openat(directory.Get(), hostName->c_str(), kDirectoryFlags));
    if (!next.IsOpen()) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot enter");
    directory = std::move(next);
    hostNames.push_back(*hostName);
  }
  // Looking up "." in it shows that the directory may be searched, that is entered.
  Descriptor entered(::openat(directory.Get(), ".", kDirectoryFlags));
  if (!entered.IsOpen()) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot enter");
  return entered;
}

std::optional<std::string> HostDosFiles::FindName(int directory, const Text& name) {
  struct stat status;
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return name;
  if (errno != ENOENT) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot look up");

  // No exact match: the first in byte order of the names that differ only in case. A directory
  // that cannot be read shows none.
  const int fd = ::openat(directory, ".", kListingFlags);
  if (fd < 0) return std::nullopt;
  DirectoryStream entries(fd);
  if (!entries.IsOpen()) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = entries.Next()) {
    if (std::strlen(entry->d_name) != name.size()) continue;
    entryName_.assign(entry->d_name);
    if (!SameNameIgnoringCase(entryName_, name)) continue;
    if (!best || entryName_ < *best) best = entryName_;
  }
  return best;
}

void HostDosFiles::OpenExisting(int directory, const std::string& hostName, bool readWrite) {
  // Only a regular file is opened, so that opening never touches a device or a FIFO.
  struct stat status;
  if (::fstatat(directory, hostName.c_str(), &status, 0) != 0) {
    throw HostFailure(errno, FailureCode::kFileNotFound, "cannot open the file");
  }
  if (!S_ISREG(status.st_mode)) throw Failure{FailureCode::kAccessDenied, "not a file"};
  Descriptor file;
  if (readWrite) {
    file.Reset(::openat(directory, hostName.c_str(), O_RDWR | kFileFlags));
    if (!file.IsOpen() && !WritingRefused(errno)) {
      throw HostFailure(errno, FailureCode::kFileNotFound, "cannot open the file");
    }
  }
  if (!file.IsOpen()) {
    file.Reset(::openat(directory, hostName.c_str(), O_RDONLY | kFileFlags));
    if (!file.IsOpen())
      throw HostFailure(errno, FailureCode::kFileNotFound, "cannot open the file");
  }
  if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw Failure{FailureCode::kAccessDenied, "not a file"};  // replaced while it was opened
  }
  TakeOpenFile(std::move(file));
}

void HostDosFiles::TakeOpenFile(Descriptor file) {
  file_ = std::move(file);
  source_ = std::make_unique<FileSource>(file_.Get());
  reader_ = std::make_unique<TextReader>(*source_);
}

Text HostDosFiles::CurrentDirectory() {
  return FormatDosPath(
      DosPath{currentDrive_, names_[static_cast<std::size_t>(currentDrive_ - 'A')]});
}

void HostDosFiles::OpenOrCreateFile(const Text& name) {
  CloseFile();
  const int directory = CurrentDirectoryDescriptor();
  if (!IsPlainName(name) || HasWildcard(name) || name.find_first_of("\\:") != Text::npos) {
    throw Failure{FailureCode::kFileNotFound, "not a file name"};
  }
  if (const std::optional<std::string> hostName = FindName(directory, name)) {
    OpenExisting(directory, *hostName, true);
    return;
  }
  Descriptor file(
      ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kFileFlags, 0666));
  if (!file.IsOpen())
    throw HostFailure(errno, FailureCode::kAccessDenied, "cannot create the file");
  TakeOpenFile(std::move(file));
}

std::int32_t HostDosFiles::FileLength() {
  if (!file_.IsOpen()) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  struct stat status;
  if (::fstat(file_.Get(), &status) != 0) {
    throw Failure{FailureCode::kGeneralFailure, "cannot measure the file"};
  }
  if (status.st_size > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(status.st_size);
}

void HostDosFiles::CloseFile() {
  reader_.reset();
  source_.reset();
  file_.Reset();
}

void HostDosFiles::OpenTextFile(const Text& name) {
  CloseFile();
  const int directory = CurrentDirectoryDescriptor();
  if (!IsPlainName(name) || HasWildcard(name) || name.find_first_of("\\:") != Text::npos) {
    throw Failure{FailureCode::kFileNotFound, "not a file name"};
  }
  const std::optional<std::string> hostName = FindName(directory, name);
  if (!hostName) throw Failure{FailureCode::kFileNotFound, "file not found"};
  OpenExisting(directory, *hostName, false);
}

bool HostDosFiles::AtEndOfText() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->AtEnd();
}

Text HostDosFiles::ReadTextLine() {
  if (!reader_) throw Failure{FailureCode::kFileNotOpen, "no file is open"};
  return reader_->ReadLine();
}

long HostDosFiles::GetDosAttrib(int directory, const char* name, char* buffer, std::size_t size) {
  if (attributesByName_) {
    const long got = GetXattrAt(directory, name, buffer, size);
    if (got >= 0 || !GetXattrAtMissing(errno)) return got;
    attributesByName_ = false;
  }
  // The entry is named through the open directory, and the last name is never followed.
  attributePath_.assign("/proc/self/fd/");
  attributePath_.append(std::to_string(directory));
  attributePath_.push_back('/');
  attributePath_.append(name);
  return ::lgetxattr(attributePath_.c_str(), kDosAttributeName, buffer, size);
}

bool HostDosFiles::ReadDosAttributes(int directory, const char* name, std::uint32_t& bits) {
  char small[256];
  long got = GetDosAttrib(directory, name, small, sizeof small);
  std::string_view value(small, got > 0 ? static_cast<std::size_t>(got) : 0);
  for (int attempt = 0; got < 0 && errno == ERANGE && attempt < 3; ++attempt) {
    // A long value: ask its size and read it whole.
    const long size = GetDosAttrib(directory, name, nullptr, 0);
    if (size < 0) {
      got = size;
      break;
    }
    attributeValue_.resize(static_cast<std::size_t>(size));
    // Asked with no room, the host would give the size again instead of the value.
    got = size == 0 ? 0
                    : GetDosAttrib(directory, name, attributeValue_.data(), attributeValue_.size());
    if (got >= 0) value = std::string_view(attributeValue_.data(), static_cast<std::size_t>(got));
  }
  if (got < 0) {
    if (errno != ENODATA && errno != ENOTSUP) return false;  // cannot be classified
    bits = 0;
    return true;
  }
  const std::optional<DosAttributes> attributes = DecodeDosAttrib(value);
  bits = attributes ? attributes->bits : 0;
  return true;
}

HostDosFiles::Kind HostDosFiles::Classify(int directory, const char* name, unsigned char type) {
  if (name[0] == '.') return Kind::kNotOrdinary;  // hidden, by the host's own convention
  if (type != DT_UNKNOWN && type != DT_REG) return Kind::kNotOrdinary;
  struct stat status;
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kNotOrdinary;
  if (!S_ISREG(status.st_mode)) return Kind::kNotOrdinary;
  std::uint32_t bits = 0;
  if (!ReadDosAttributes(directory, name, bits)) return Kind::kNotOrdinary;
  const DosAttributes attributes{bits};
  if (attributes.hidden() || attributes.system()) return Kind::kNotOrdinary;
  if ((status.st_mode & S_IWUSR) == 0 || attributes.readOnly()) return Kind::kReadOnly;
  return Kind::kOrdinary;
}

void HostDosFiles::DeleteMatchingFiles(const Text& pattern) {
  const int current = CurrentDirectoryDescriptor();
  // The list file is deleted only when it is empty: a file the host would not let us open may
  // still be unlinked, and the user's list must never be lost that way.
  const bool onlyEmpty = SameNameIgnoringCase(pattern, kListFileName);

  const int fd = ::openat(current, ".", kListingFlags);
  if (fd < 0) {
    // A directory that may be searched but not read shows no files, except one asked for by
    // its exact name: the list file created in such a directory must be deleted again.
    if (HasWildcard(pattern) || !IsPlainName(pattern)) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    const Kind kind = Classify(current, pattern.c_str(), DT_UNKNOWN);
    if (kind == Kind::kNotOrdinary) throw Failure{FailureCode::kFileNotFound, "no matching file"};
    if (kind == Kind::kReadOnly) throw Failure{FailureCode::kAccessDenied, "file is read-only"};
    if (std::optional<Failure> failure = DeleteEntry(current, pattern.c_str(), onlyEmpty)) {
      throw *failure;
    }
    return;
  }
  DirectoryStream entries(fd);
  if (!entries.IsOpen()) throw Failure{FailureCode::kGeneralFailure, "cannot read the directory"};
  const int directory = entries.Fd();

  // Each file is deleted as soon as it is found, in the directory's order, before the search
  // goes on to the next entry.
  bool found = false;
  while (const dirent* entry = entries.Next()) {
    entryName_.assign(entry->d_name);
    if (!MatchesDosPattern(pattern, entryName_)) continue;
    const Kind kind = Classify(directory, entry->d_name, entry->d_type);
    if (kind == Kind::kNotOrdinary) continue;
    found = true;
    // Read-only holds also for root, whom the host would let delete it.
    if (kind == Kind::kReadOnly) throw Failure{FailureCode::kAccessDenied, "file is read-only"};
    if (std::optional<Failure> failure = DeleteEntry(directory, entry->d_name, onlyEmpty)) {
      throw *failure;
    }
  }
  if (entries.Failed()) throw Failure{FailureCode::kGeneralFailure, "cannot read the directory"};
  if (!found) throw Failure{FailureCode::kFileNotFound, "no matching file"};
}

void HostDosFiles::SelectDrive(const Text& drive) {
  const char letter = drive.empty() ? 0 : DriveLetter(drive.front());
  if (letter == 0) throw Failure{FailureCode::kInvalidDrive, "no drive letter"};
  currentDrive_ = letter;
}

void HostDosFiles::ChangeDirectory(const Text& path) {
  const DosPath target = ResolveDosPath(path, currentDrive_, names_);
  Drive& drive = PresentDrive(target.drive);
  std::vector<Text> hostNames;
  Descriptor entered = Enter(drive, target.names, hostNames);
  drive.current = std::move(entered);
  names_[static_cast<std::size_t>(target.drive - 'A')] = std::move(hostNames);
}

Text HostDosFiles::FirstMatchingFile(const Text& pattern) {
  try {
    const Drive& drive = drives_[static_cast<std::size_t>(currentDrive_ - 'A')];
    if (!drive.current.IsOpen()) return {};
    const int fd = ::openat(drive.current.Get(), ".", kListingFlags);
    if (fd < 0) return {};
    DirectoryStream entries(fd);
    if (!entries.IsOpen()) return {};
    while (const dirent* entry = entries.Next()) {
      entryName_.assign(entry->d_name);
      if (!MatchesDosPattern(pattern, entryName_)) continue;
      if (Classify(entries.Fd(), entry->d_name, entry->d_type) != Kind::kNotOrdinary) {
        return entryName_;
      }
    }
  } catch (...) {
    // A search that cannot be made finds nothing.
  }
  return {};
}

}  // namespace tovrin
