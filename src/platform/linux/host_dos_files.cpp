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

// The size of the buffer a directory is read through.
constexpr std::size_t kListingBufferSize = 32768;

// One entry of a directory as the host reads it.
struct DirectoryEntry {
  const char* name;
  unsigned char type;  // DT_REG, DT_DIR, ..., or DT_UNKNOWN
};

// A directory read entry by entry, in its own order, with getdents64 into the caller's buffer.
// The directory is read from where its descriptor stands; the descriptor is not owned.
class DirectoryStream {
 public:
  DirectoryStream(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) {
    if (buffer_.size() < kListingBufferSize) buffer_.resize(kListingBufferSize);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // The next entry other than "." and "..", or nothing at the end or after a read error.
  std::optional<DirectoryEntry> Next() {
    for (;;) {
      if (next_ >= filled_) {
        if (!Fill()) return std::nullopt;
      }
      const char* record = buffer_.data() + next_;
      unsigned short length = 0;
      std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
      unsigned char type = DT_UNKNOWN;
      std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
      if (length <= offsetof(struct dirent64, d_name) || length > filled_ - next_) {
        failed_ = true;  // not a record the host writes
        return std::nullopt;
      }
      const char* name = record + offsetof(struct dirent64, d_name);
      next_ += length;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return DirectoryEntry{name, type};
    }
  }
  bool Failed() const { return failed_; }

 private:
  bool Fill() {
    for (;;) {
      const ssize_t got = ::getdents64(fd_, buffer_.data(), buffer_.size());
      if (got > 0) {
        filled_ = static_cast<std::size_t>(got);
        next_ = 0;
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      failed_ = got < 0;
      return false;
    }
  }

  int fd_;
  std::vector<char>& buffer_;
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool failed_ = false;
};

// Opens path below directory as a directory that has been entered (path ends in "." so that
// the directory must be searchable): for listing when it may be read, else for lookups only.
// Gives the descriptor, or -1 with errno when it cannot be entered.
int OpenEnteredDirectory(int directory, const char* path, bool& listable) {
  const int fd = ::openat(directory, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) {
    listable = fd >= 0;
    return fd;
  }
  listable = false;
  return ::openat(directory, path, kDirectoryFlags);
}

// Deletes one entry of an open directory: gives nothing when it is gone, also when it was gone
// already, and the failure when the host refuses.
std::optional<Failure> DeleteEntry(int directory, const char* name) {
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
  openedList_.reset();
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
    bool listable = false;
    Descriptor entered = Enter(drive, names, hostNames, listable);
    SetCurrent(drive, std::move(entered), listable);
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
  bool listable = false;
  Descriptor current(OpenEnteredDirectory(root.Get(), ".", listable));
  if (!current.IsOpen()) return false;
  drive.root = std::move(root);
  SetCurrent(drive, std::move(current), listable);
  names_[static_cast<std::size_t>(&drive - drives_.data())].clear();
  return true;
}

void HostDosFiles::SetCurrent(Drive& drive, Descriptor current, bool listable) {
  drive.current = std::move(current);
  drive.listable = listable;
  drive.listingAtStart = true;
}

HostDosFiles::Drive& HostDosFiles::PresentDrive(char letter) {
  Drive& drive = drives_[static_cast<std::size_t>(letter - 'A')];
  if (!drive.mapped) throw Failure{FailureCode::kInvalidDrive, "drive is not present"};
  if (!OpenRoot(drive)) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  return drive;
}

int HostDosFiles::CurrentDirectoryDescriptor() { return PresentDrive(currentDrive_).current.Get(); }

HostDosFiles::Descriptor HostDosFiles::Enter(Drive& drive, const std::vector<Text>& names,
                                             std::vector<Text>& hostNames, bool& listable) {
  hostNames.clear();
  for (const Text& name : names) {
    if (!IsPlainName(name)) throw Failure{FailureCode::kPathNotFound, "not a directory name"};
  }
  // Each name as it is written: the host finds the whole path at once. The "." at its end
  // shows that the directory may be searched, that is entered. Symbolic links on the way are
  // followed, as the host follows them.
  enterPath_.clear();
  for (const Text& name : names) {
    enterPath_.append(name);
    enterPath_.push_back('/');
  }
  enterPath_.push_back('.');
  Descriptor entered(OpenEnteredDirectory(drive.root.Get(), enterPath_.c_str(), listable));
  if (entered.IsOpen()) {
    hostNames = names;
    return entered;
  }

  // A name in another case, or a refusal: name by name, each found without regard to case.
  Descriptor directory(::openat(drive.root.Get(), ".", kDirectoryFlags));
  if (!directory.IsOpen()) throw Failure{FailureCode::kDriveNotReady, "drive is not ready"};
  for (const Text& name : names) {
    const std::optional<std::string> hostName = FindName(directory.Get(), name);
    if (!hostName) throw Failure{FailureCode::kPathNotFound, "directory not found"};
    Descriptor next(::openat(directory.Get(), hostName->c_str(), kDirectoryFlags));
    if (!next.IsOpen()) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot enter");
    directory = std::move(next);
    hostNames.push_back(*hostName);
  }
  entered.Reset(OpenEnteredDirectory(directory.Get(), ".", listable));
  if (!entered.IsOpen()) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot enter");
  return entered;
}

std::optional<std::string> HostDosFiles::FindName(int directory, const Text& name) {
  struct stat status;
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return name;
  if (errno != ENOENT) throw HostFailure(errno, FailureCode::kPathNotFound, "cannot look up");

  // No exact match: the first in byte order of the names that differ only in case. A directory
  // that cannot be read shows none.
  const Descriptor listing(::openat(directory, ".", kListingFlags));
  if (!listing.IsOpen()) return std::nullopt;
  DirectoryStream entries(listing.Get(), lookupBuffer_);
  std::optional<std::string> best;
  while (const std::optional<DirectoryEntry> entry = entries.Next()) {
    if (std::strlen(entry->name) != name.size()) continue;
    entryName_.assign(entry->name);
    if (!SameNameIgnoringCase(entryName_, name)) continue;
    if (!best || entryName_ < *best) best = entryName_;
  }
  return best;
}

void HostDosFiles::OpenExisting(int directory, const std::string& hostName, struct stat& status) {
  // Only a regular file is opened, so that opening never touches a device or a FIFO; and only
  // for reading, so that no other program's hold on it is ever broken.
  if (::fstatat(directory, hostName.c_str(), &status, 0) != 0) {
    throw HostFailure(errno, FailureCode::kFileNotFound, "cannot open the file");
  }
  if (!S_ISREG(status.st_mode)) throw Failure{FailureCode::kAccessDenied, "not a file"};
  Descriptor file(::openat(directory, hostName.c_str(), O_RDONLY | kFileFlags));
  if (!file.IsOpen()) throw HostFailure(errno, FailureCode::kFileNotFound, "cannot open the file");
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
  openedList_.reset();
  const int directory = CurrentDirectoryDescriptor();
  if (!IsPlainName(name) || HasWildcard(name) || name.find_first_of("\\:") != Text::npos) {
    throw Failure{FailureCode::kFileNotFound, "not a file name"};
  }
  struct stat status;
  std::string hostName;
  if (const std::optional<std::string> found = FindName(directory, name)) {
    hostName = *found;
    OpenExisting(directory, hostName, status);
  } else {
    Descriptor file(::openat(directory, name.c_str(),
                             O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kFileFlags, 0666));
    if (!file.IsOpen()) {
      throw HostFailure(errno, FailureCode::kAccessDenied, "cannot create the file");
    }
    // The new file is the program's own: whatever the umask says, its owner may read and write
    // it, so that it can be classified and deleted again.
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if (::fstat(file.Get(), &status) == 0 &&
        (status.st_mode & kOwnerReadWrite) != kOwnerReadWrite) {
      ::fchmod(file.Get(), (status.st_mode & 07777) | kOwnerReadWrite);
    }
    hostName = name;
    TakeOpenFile(std::move(file));
  }
  struct stat here;
  if (::fstat(directory, &here) == 0) {
    openedList_ = OpenedFile{
        static_cast<std::uint64_t>(here.st_dev), static_cast<std::uint64_t>(here.st_ino), hostName,
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  }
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
  struct stat status;
  OpenExisting(directory, *hostName, status);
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

HostDosFiles::Attributes HostDosFiles::ReadDosAttributes(int directory, const char* name,
                                                         DosAttributes& attributes) {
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
    if (errno == ENOENT) return Attributes::kGone;
    if (errno != ENODATA && errno != ENOTSUP) return Attributes::kUnknown;
    attributes = DosAttributes{};  // the file has none
    return Attributes::kKnown;
  }
  const std::optional<DosAttributes> decoded = DecodeDosAttrib(value);
  if (!decoded) return Attributes::kUnknown;
  attributes = *decoded;
  return Attributes::kKnown;
}

HostDosFiles::Kind HostDosFiles::Classify(int directory, const char* name, unsigned char type,
                                          struct stat& status) {
  if (name[0] == '.') return Kind::kNotOrdinary;  // hidden, by the host's own convention
  if (type != DT_UNKNOWN && type != DT_REG) return Kind::kNotOrdinary;
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Kind::kNotOrdinary : Kind::kUnclassified;
  }
  if (!S_ISREG(status.st_mode)) return Kind::kNotOrdinary;
  DosAttributes attributes;
  switch (ReadDosAttributes(directory, name, attributes)) {
    case Attributes::kGone:
      return Kind::kNotOrdinary;
    case Attributes::kUnknown:
      return Kind::kUnclassified;
    case Attributes::kKnown:
      break;
  }
  if (attributes.hidden() || attributes.system()) return Kind::kNotOrdinary;
  if (attributes.readOnly() || (status.st_mode & S_IWUSR) == 0) return Kind::kReadOnly;
  return Kind::kOrdinary;
}

void HostDosFiles::ThrowUnlessDeletable(Kind kind) {
  switch (kind) {
    case Kind::kNotOrdinary:
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    case Kind::kReadOnly:
      // Read-only holds also for root, whom the host would let delete it.
      throw Failure{FailureCode::kAccessDenied, "file is read-only"};
    case Kind::kUnclassified:
      throw Failure{FailureCode::kAccessDenied, "the file's attributes cannot be read"};
    case Kind::kOrdinary:
      break;
  }
}

int HostDosFiles::StartListing(Drive& drive, Descriptor& extra) {
  if (drive.listable) {
    if (drive.listingAtStart || ::lseek(drive.current.Get(), 0, SEEK_SET) == 0) {
      drive.listingAtStart = false;
      return drive.current.Get();
    }
  }
  // Entered without the right to read it: it may have been given since.
  extra.Reset(::openat(drive.current.Get(), ".", kListingFlags));
  return extra.Get();
}

void HostDosFiles::DeleteListFile(int directory, const Text& pattern) {
  // Only the very file that OpenOrCreateFile opened last, in this directory, under the name it
  // had then: never another case variant beside it, never a file put in its place.
  struct stat status;
  if (!openedList_ || !SameNameIgnoringCase(openedList_->hostName, pattern) ||
      ::fstat(directory, &status) != 0 ||
      static_cast<std::uint64_t>(status.st_dev) != openedList_->directoryDevice ||
      static_cast<std::uint64_t>(status.st_ino) != openedList_->directoryInode) {
    throw Failure{FailureCode::kFileNotFound, "no matching file"};
  }
  const OpenedFile opened = *openedList_;
  ThrowUnlessDeletable(Classify(directory, opened.hostName.c_str(), DT_UNKNOWN, status));
  if (static_cast<std::uint64_t>(status.st_dev) != opened.device ||
      static_cast<std::uint64_t>(status.st_ino) != opened.inode) {
    throw Failure{FailureCode::kAccessDenied, "not the file that was opened"};
  }
  // A list that holds bytes is never deleted: the user's list must not be lost.
  if (status.st_size != 0) throw Failure{FailureCode::kAccessDenied, "file is not empty"};
  if (std::optional<Failure> failure = DeleteEntry(directory, opened.hostName.c_str())) {
    throw *failure;
  }
  openedList_.reset();
}

void HostDosFiles::DeleteMatchingFiles(const Text& pattern) {
  Drive& drive = PresentDrive(currentDrive_);
  const int current = drive.current.Get();
  if (SameNameIgnoringCase(pattern, kListFileName)) {
    DeleteListFile(current, pattern);
    return;
  }

  struct stat status;
  Descriptor extra;
  const int directory = StartListing(drive, extra);
  if (directory < 0) {
    // A directory that may be searched but not read shows no files, except one asked for by
    // its exact name.
    if (HasWildcard(pattern) || !IsPlainName(pattern)) {
      throw Failure{FailureCode::kFileNotFound, "no matching file"};
    }
    ThrowUnlessDeletable(Classify(current, pattern.c_str(), DT_UNKNOWN, status));
    if (std::optional<Failure> failure = DeleteEntry(current, pattern.c_str())) throw *failure;
    return;
  }

  // Each file is classified and deleted as soon as it is found, in the directory's order,
  // before the search goes on to the next entry.
  DirectoryStream entries(directory, listingBuffer_);
  bool found = false;
  while (const std::optional<DirectoryEntry> entry = entries.Next()) {
    entryName_.assign(entry->name);
    if (!MatchesDosPattern(pattern, entryName_)) continue;
    const Kind kind = Classify(directory, entry->name, entry->type, status);
    if (kind == Kind::kNotOrdinary) continue;
    found = true;
    ThrowUnlessDeletable(kind);
    if (std::optional<Failure> failure = DeleteEntry(directory, entry->name)) throw *failure;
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
  bool listable = false;
  Descriptor entered = Enter(drive, target.names, hostNames, listable);
  SetCurrent(drive, std::move(entered), listable);
  names_[static_cast<std::size_t>(target.drive - 'A')] = std::move(hostNames);
}

Text HostDosFiles::FirstMatchingFile(const Text& pattern) {
  try {
    Drive& drive = drives_[static_cast<std::size_t>(currentDrive_ - 'A')];
    if (!drive.current.IsOpen()) return {};
    Descriptor extra;
    const int directory = StartListing(drive, extra);
    if (directory < 0) return {};
    DirectoryStream entries(directory, listingBuffer_);
    struct stat status;
    while (const std::optional<DirectoryEntry> entry = entries.Next()) {
      entryName_.assign(entry->name);
      if (!MatchesDosPattern(pattern, entryName_)) continue;
      // A file that cannot be classified is there: it is found, and its deletion will fail.
      if (Classify(directory, entry->name, entry->type, status) != Kind::kNotOrdinary) {
        return entryName_;
      }
    }
  } catch (...) {
    // A search that cannot be made finds nothing.
  }
  return {};
}

}  // namespace tovrin
