#include "platform/linux/dos_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/dos/dos_attributes.h"
#include "platform/linux/settings.h"

namespace tovrin {
namespace {

// Where file servers keep the DOS attributes of a file.
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
// Where the SMB client shows the server's attributes: the attribute word, little-endian.
constexpr const char* kCifsAttributeName = "user.cifs.dosattrib";

// The file systems that keep DOS attributes of their own (statfs f_type).
constexpr long long kFatMagic = 0x4d44;       // msdos and vfat
constexpr long long kCifsMagic = 0xFF534D42;  // cifs
constexpr long long kSmb2Magic = 0xFE534D42;  // smb3
constexpr unsigned long kFatGetAttributes = _IOR('r', 0x10, std::uint32_t);

// getxattrat(2) (Linux 6.13 and later): an extended attribute of a name inside an open
// directory, in one call. The number is the same on every architecture.
constexpr long kGetXattrAt = 464;
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

long GetXattrAt(int directory, const char* name, const char* attribute, char* buffer,
                std::size_t size) {
  XattrArgs args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
  return ::syscall(kGetXattrAt, directory, name, AT_SYMLINK_NOFOLLOW, attribute, &args,
                   sizeof args);
}

// The call is missing from the kernel (ENOSYS) or refused by a system call filter (EPERM, which
// reading a user attribute never gives otherwise).
bool GetXattrAtMissing(int error) { return error == ENOSYS || error == EPERM; }

constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kListingFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A file is never opened as a terminal, and opening never waits (for a FIFO, a device).
constexpr int kFileFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// What errno says, in the host interface's words.
HostError ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return HostError::kNotFound;
    case ENOTDIR:
      return HostError::kNotAFolder;
    case ELOOP:
      return HostError::kLinkLoop;
    case ENAMETOOLONG:
      return HostError::kBadName;
    case EISDIR:
    case ENXIO:
      return HostError::kNotAFile;
    case EACCES:
    case EPERM:
      return HostError::kDenied;
    case EROFS:
      return HostError::kWriteProtected;
    case EBUSY:
    case ETXTBSY:
      return HostError::kInUse;
    case EEXIST:
      return HostError::kExists;
    case ENOSPC:
    case EDQUOT:
    case EMLINK:
      return HostError::kNoSpace;
    case ENOMEDIUM:
      return HostError::kNotReady;
    case EIO:
      return HostError::kIo;
    case ENOTSUP:
      return HostError::kNotSupported;
    default:
      return HostError::kOther;
  }
}

HostIdentity IdentityOf(const struct stat& status) {
  return HostIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino), 0};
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

// An owned file descriptor, closed when replaced or destroyed.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// What a deletion in a folder would meet that is the same for every file there: asked once a
// folder, when the first check is made.
struct FolderChecks {
  bool asked = false;
  HostDeletionCheck refusal = HostDeletionCheck::kAllowed;  // the mount's or the folder's rights
  bool statusKnown = false;                                 // and, when known:
  bool sticky = false;
  uid_t owner = 0;
};

// An open directory: for reading its entries when it may be read, else for lookups only.
struct Folder : HostFolder {
  Descriptor fd;
  std::string path;  // as it was opened: the drive's directory, then the names below it
  bool listable = false;
  bool listingAtStart = false;  // listable, and not read since it was opened
  FolderChecks checks;
};

struct File : HostFile {
  Descriptor fd;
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

}  // namespace

// A directory read entry by entry, in its own order, with getdents64 through a buffer of the
// host's. It reads from where the descriptor stands.
class LinuxDosHost::Listing : public HostListing {
 public:
  Listing(LinuxDosHost& host, int fd, Descriptor owned)
      : host_(host), fd_(fd), owned_(std::move(owned)), buffer_(host.TakeBuffer()) {}
  ~Listing() override { host_.spareBuffers_.push_back(std::move(buffer_)); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // Back to the first entry: from the buffer while it holds the first block, which is then not
  // read again, else from the directory's start. False when the directory cannot be read again.
  bool Restart() {
    if (failed_) return false;
    if (blocks_ > 1) {
      if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
      blocks_ = 0;
      filled_ = 0;
    }
    next_ = 0;
    return true;
  }

  // The next entry other than "." and "..", or nothing at the end or after a read error.
  const char* Next(unsigned char& type) {
    for (;;) {
      if (next_ >= filled_) {
        if (!Fill()) return nullptr;
      }
      const char* record = buffer_.data() + next_;
      unsigned short length = 0;
      std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
      type = DT_UNKNOWN;
      std::memcpy(&type, record + offsetof(struct dirent64, d_type), sizeof type);
      if (length <= offsetof(struct dirent64, d_name) || length > filled_ - next_) {
        failed_ = true;  // not a record the host writes
        return nullptr;
      }
      const char* name = record + offsetof(struct dirent64, d_name);
      next_ += length;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      return name;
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
        ++blocks_;
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      failed_ = got < 0;
      return false;
    }
  }

  LinuxDosHost& host_;
  int fd_;
  Descriptor owned_;  // a descriptor opened for this listing alone
  std::vector<char> buffer_;
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  int blocks_ = 0;  // read since the start: 1 while the buffer holds the first
  bool failed_ = false;
};

// What Inspect learns of an entry in one call.
struct LinuxDosHost::Status {
  mode_t mode = 0;
  uid_t owner = 0;
  std::uint64_t size = 0;
  HostIdentity identity;
  bool flagsKnown = false;  // the immutable and append-only flags are known
  bool immutable = false;   // the file is marked immutable
  bool appendOnly = false;  // the file is marked append-only
};

LinuxDosHost::LinuxDosHost(EnvironmentLookup getenv, std::string hostCurrentDirectory)
    : getenv_(std::move(getenv)), hostCurrentDirectory_(std::move(hostCurrentDirectory)) {
  probe.fileSystemType = [](int directory) -> long long {
    struct statfs info;
    if (::fstatfs(directory, &info) != 0) return -1;
    return static_cast<long long>(info.f_type);
  };
  probe.fatAttributes = [](int file, std::uint32_t& bits) {
    return ::ioctl(file, kFatGetAttributes, &bits);
  };
  probe.status = [](int directory, const char* name, int flags, unsigned mask,
                    struct ::statx& status) {
    return ::statx(directory, name, flags, mask, &status);
  };
  probe.fileFlags = [](int file, int& flags) { return ::ioctl(file, FS_IOC_GETFLAGS, &flags); };
}

LinuxDosHost::~LinuxDosHost() = default;

std::vector<char> LinuxDosHost::TakeBuffer() {
  std::vector<char> buffer;
  if (!spareBuffers_.empty()) {
    buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
  }
  if (buffer.size() < kListingBufferSize) buffer.resize(kListingBufferSize);
  return buffer;
}

const char* LinuxDosHost::Terminated(std::string_view name) {
  name_.assign(name);
  return name_.c_str();
}

bool LinuxDosHost::ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) {
  user_ = ::geteuid();
  fileSystemTypes_.clear();
  // The DOS attributes are read by directory and name, or else through the open directory's
  // entry in /proc.
  attributesByName_ =
      !(GetXattrAt(AT_FDCWD, "/", kDosAttributeName, nullptr, 0) < 0 && GetXattrAtMissing(errno));
  if (!attributesByName_ && ::access("/proc/self/fd", X_OK) != 0) {
    why = "/proc is not mounted";
    return false;
  }
  // Samba's "map hidden" and "map system": hidden kept in the others' execute bit, system in
  // the group's.
  mapHidden_ = false;
  mapSystem_ = false;
  if (const std::optional<std::string> map = getenv_(kSambaMapSetting)) {
    std::size_t pos = 0;
    while (pos <= map->size()) {
      const std::size_t end = std::min(map->find(',', pos), map->size());
      const std::string word = map->substr(pos, end - pos);
      pos = end + 1;
      if (word == "hidden") {
        mapHidden_ = true;
      } else if (word == "system") {
        mapSystem_ = true;
      } else if (!word.empty()) {
        why = std::string(kSambaMapSetting) + " holds an unknown word: " + word;
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    drives[i] = HostDrive{};
    hostRoots_[i].clear();
    const std::string setting = kDriveSettingPrefix + std::string(1, static_cast<char>('A' + i));
    std::optional<std::string> value = getenv_(setting);
    if (!value && 'A' + i == 'C') value = "/";
    if (!value) continue;
    if (value->empty() || value->front() != '/') {
      why = setting + " is not an absolute path";
      return false;
    }
    drives[i] = HostDrive{true, true};
    hostRoots_[i] = *value;
  }
  return true;
}

bool LinuxDosHost::FindStart(HostStart& start, std::string& why) {
  const std::optional<std::string> here =
      hostCurrentDirectory_.empty() ? WorkingDirectory() : RealPath(hostCurrentDirectory_);
  struct stat status;
  if (!here || ::stat(here->c_str(), &status) != 0) {
    why = "the current directory cannot be found";
    return false;
  }
  HostStartWay way;
  way.start = SplitHostPath(*here);
  for (std::size_t i = 0; i < way.roots.size(); ++i) {
    if (hostRoots_[i].empty()) continue;
    // A root that cannot be resolved now holds nothing.
    if (const std::optional<std::string> root = RealPath(hostRoots_[i])) {
      way.roots[i] = SplitHostPath(*root);
    }
  }
  start.ways = {std::move(way)};
  start.identity = IdentityOf(status);
  return true;
}

bool LinuxDosHost::SameName(std::string_view a, std::string_view b) { return a == b; }

HostError LinuxDosHost::OpenRoot(char letter, std::unique_ptr<HostFolder>& root) {
  const std::string& path = hostRoots_[static_cast<std::size_t>(letter - 'A')];
  if (path.empty()) return HostError::kNotFound;
  Descriptor fd(::open(path.c_str(), kDirectoryFlags));
  if (!fd.IsOpen()) return ErrorOf(errno);
  auto folder = std::make_unique<Folder>();
  folder->fd = std::move(fd);
  folder->path = path;
  root = std::move(folder);
  return HostError::kNone;
}

HostError LinuxDosHost::OpenFolder(HostFolder& base, const std::vector<Text>& names,
                                   std::unique_ptr<HostFolder>& folder,
                                   std::vector<Text>& ownNames) {
  // The whole path at once. The "." at its end shows that the directory may be searched, that
  // is entered. Symbolic links on the way are followed, as the host follows them.
  path_.clear();
  for (const Text& name : names) {
    if (name.empty() || name.find('\0') != Text::npos) return HostError::kBadName;
    path_.append(name);
    path_.push_back('/');
  }
  path_.push_back('.');
  bool listable = false;
  Descriptor fd(OpenEnteredDirectory(static_cast<Folder&>(base).fd.Get(), path_.c_str(), listable));
  if (!fd.IsOpen()) return ErrorOf(errno);
  auto opened = std::make_unique<Folder>();
  opened->fd = std::move(fd);
  opened->path = static_cast<Folder&>(base).path;
  for (const Text& name : names) {
    if (opened->path.empty() || opened->path.back() != '/') opened->path.push_back('/');
    opened->path.append(name);
  }
  opened->listable = listable;
  opened->listingAtStart = listable;
  folder = std::move(opened);
  ownNames = names;
  return HostError::kNone;
}

HostError LinuxDosHost::FolderIdentity(HostFolder& folder, HostIdentity& identity) {
  struct stat status;
  if (::fstat(static_cast<Folder&>(folder).fd.Get(), &status) != 0) return ErrorOf(errno);
  identity = IdentityOf(status);
  return HostError::kNone;
}

HostError LinuxDosHost::FolderPath(HostFolder& folder, std::string& path) {
  path = static_cast<Folder&>(folder).path;
  return path.empty() ? HostError::kOther : HostError::kNone;
}

HostError LinuxDosHost::OpenListing(HostFolder& base, std::unique_ptr<HostListing>& listing) {
  Folder& folder = static_cast<Folder&>(base);
  if (folder.listable && (folder.listingAtStart || ::lseek(folder.fd.Get(), 0, SEEK_SET) == 0)) {
    folder.listingAtStart = false;
    listing = std::make_unique<Listing>(*this, folder.fd.Get(), Descriptor());
    return HostError::kNone;
  }
  // Entered without the right to read it: it may have been given since.
  Descriptor extra(::openat(folder.fd.Get(), ".", kListingFlags));
  if (!extra.IsOpen()) return ErrorOf(errno);
  const int fd = extra.Get();
  listing = std::make_unique<Listing>(*this, fd, std::move(extra));
  return HostError::kNone;
}

HostError LinuxDosHost::RestartListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) {
  if (listing && static_cast<Listing&>(*listing).Restart()) return HostError::kNone;
  listing.reset();
  return OpenListing(folder, listing);
}

HostError LinuxDosHost::NextEntry(HostListing& base, HostEntry& entry, bool& atEnd) {
  Listing& listing = static_cast<Listing&>(base);
  unsigned char type = DT_UNKNOWN;
  const char* name = listing.Next(type);
  if (name == nullptr) {
    if (listing.Failed()) return HostError::kIo;
    atEnd = true;
    return HostError::kNone;
  }
  atEnd = false;
  entry.name = name;
  entry.type = type == DT_REG       ? HostType::kFile
               : type == DT_UNKNOWN ? HostType::kUnknown
                                    : HostType::kNotAFile;
  entry.other = type == DT_DIR                     ? HostOther::kFolder
                : type == DT_LNK                   ? HostOther::kLink
                : type == DT_FIFO                  ? HostOther::kFifo
                : type == DT_CHR || type == DT_BLK ? HostOther::kDevice
                : type == DT_SOCK                  ? HostOther::kSocket
                                                   : HostOther::kUnknown;
  entry.hidden = name[0] == '.';
  return HostError::kNone;
}

long LinuxDosHost::GetAttribute(int directory, const char* name, const char* attribute,
                                char* buffer, std::size_t size) {
  if (attributesByName_) {
    const long got = GetXattrAt(directory, name, attribute, buffer, size);
    if (got >= 0 || !GetXattrAtMissing(errno)) return got;
    attributesByName_ = false;
  }
  // The entry is named through the open directory, and the last name is never followed.
  attributePath_.assign("/proc/self/fd/");
  attributePath_.append(std::to_string(directory));
  attributePath_.push_back('/');
  attributePath_.append(name);
  return ::lgetxattr(attributePath_.c_str(), attribute, buffer, size);
}

void LinuxDosHost::Inspect(HostFolder& base, std::string_view name, const HostEntry* listed,
                           InspectFor purpose, HostFacts& facts) {
  (void)listed;
  const int directory = static_cast<Folder&>(base).fd.Get();
  const char* entry = Terminated(name);
  facts = HostFacts{};
  heldDirectory_ = -1;
  facts.hidden = entry[0] == '.';
  Status status;
  if (!Stat(directory, entry, status)) {
    if (errno == ENOENT) return;  // gone
    facts.what = HostFacts::What::kUnknown;
    facts.error = ErrorOf(errno);
    return;
  }
  if (!S_ISREG(status.mode)) {
    facts.what = HostFacts::What::kOther;
    facts.other = S_ISDIR(status.mode)                           ? HostOther::kFolder
                  : S_ISLNK(status.mode)                         ? HostOther::kLink
                  : S_ISFIFO(status.mode)                        ? HostOther::kFifo
                  : S_ISCHR(status.mode) || S_ISBLK(status.mode) ? HostOther::kDevice
                  : S_ISSOCK(status.mode)                        ? HostOther::kSocket
                                                                 : HostOther::kUnknown;
    return;
  }
  facts.what = HostFacts::What::kFile;
  facts.size = status.size;
  facts.identity = status.identity;
  facts.readOnly = (status.mode & S_IWUSR) == 0;
  if (mapHidden_ && (status.mode & S_IXOTH) != 0) facts.modeBits |= DosAttributes::kHidden;
  if (mapSystem_ && (status.mode & S_IXGRP) != 0) facts.modeBits |= DosAttributes::kSystem;
  if (purpose == InspectFor::kLookup) return;

  // Where a file system's files keep their attributes is asked once for each device, when its
  // first file is looked at: a line of no files costs nothing, and a line on a device already
  // seen nothing more.
  const std::uint64_t device = status.identity.volume;
  auto known = std::find_if(fileSystemTypes_.begin(), fileSystemTypes_.end(),
                            [device](const auto& seen) { return seen.first == device; });
  if (known == fileSystemTypes_.end()) {
    fileSystemTypes_.emplace_back(device, probe.fileSystemType(directory));
    known = fileSystemTypes_.end() - 1;
  }
  const long long type = known->second;
  if (type == kFatMagic) {
    ReadFatAttributes(directory, entry, facts);
  } else {
    ReadAttributeValue(directory, entry, type == kCifsMagic || type == kSmb2Magic, facts);
  }
  if (purpose == InspectFor::kDeletion || purpose == InspectFor::kListDeletion) {
    heldDirectory_ = directory;
    heldName_.assign(name);
    heldOwner_ = status.owner;
    heldFlagsKnown_ = status.flagsKnown;
    heldImmutable_ = status.immutable;
    heldAppendOnly_ = status.appendOnly;
  }
}

bool LinuxDosHost::Stat(int directory, const char* name, Status& status) {
  constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE;
  constexpr std::uint64_t kFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  if (statusWithFlags_) {
    struct ::statx got {};
    if (probe.status(directory, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, kWanted, got) ==
        0) {
      if ((got.stx_mask & kWanted) == kWanted) {
        status.mode = got.stx_mode;
        status.owner = got.stx_uid;
        status.size = got.stx_size;
        status.identity =
            HostIdentity{static_cast<std::uint64_t>(makedev(got.stx_dev_major, got.stx_dev_minor)),
                         static_cast<std::uint64_t>(got.stx_ino), 0};
        // A flag reported and set is known; a flag clear only where the mask says it is told.
        const std::uint64_t told = got.stx_attributes & got.stx_attributes_mask;
        status.immutable = (told & STATX_ATTR_IMMUTABLE) != 0;
        status.appendOnly = (told & STATX_ATTR_APPEND) != 0;
        status.flagsKnown =
            status.immutable || status.appendOnly || (got.stx_attributes_mask & kFlags) == kFlags;
        return true;
      }
      // A file system that does not give all of these: asked the older way.
    } else if (errno == ENOSYS || errno == EPERM) {
      // Missing from the kernel, or refused by a system call filter (EPERM, which statx never
      // gives otherwise): the older way from now on.
      statusWithFlags_ = false;
    } else {
      return false;
    }
  }
  struct stat old;
  if (::fstatat(directory, name, &old, AT_SYMLINK_NOFOLLOW) != 0) return false;
  status.mode = old.st_mode;
  status.owner = old.st_uid;
  status.size = static_cast<std::uint64_t>(old.st_size);
  status.identity = IdentityOf(old);
  status.flagsKnown = false;
  status.immutable = false;
  status.appendOnly = false;
  return true;
}

void LinuxDosHost::ReadFatAttributes(int directory, const char* entry, HostFacts& facts) {
  // The file itself, never what a link put in its place leads to.
  Descriptor file(::openat(directory, entry, O_RDONLY | O_NOFOLLOW | kFileFlags));
  std::uint32_t bits = 0;
  if (!file.IsOpen() || probe.fatAttributes(file.Get(), bits) != 0) {
    facts.attributes = HostFacts::Attributes::kUnreadable;
    facts.error = ErrorOf(errno);
    return;
  }
  facts.attributes = HostFacts::Attributes::kBits;
  facts.bits = bits;
}

void LinuxDosHost::ReadAttributeValue(int directory, const char* entry, bool cifs,
                                      HostFacts& facts) {
  const char* attribute = cifs ? kCifsAttributeName : kDosAttributeName;
  long got = GetAttribute(directory, entry, attribute, smallValue_.data(), smallValue_.size());
  const char* value = smallValue_.data();
  for (int attempt = 0; got < 0 && errno == ERANGE && attempt < 3; ++attempt) {
    // A long value: ask its size and read it whole.
    const long size = GetAttribute(directory, entry, attribute, nullptr, 0);
    if (size < 0) {
      got = size;
      break;
    }
    attributeValue_.resize(static_cast<std::size_t>(size));
    // Asked with no room, the host would give the size again instead of the value.
    got = size == 0 ? 0
                    : GetAttribute(directory, entry, attribute, attributeValue_.data(),
                                   attributeValue_.size());
    value = attributeValue_.data();
  }
  if (got < 0) {
    // ENOENT included: said of a file just seen, it is no proof that the file is gone. Only
    // where the file system keeps no attributes of its own does none mean the file has none.
    if (!cifs && (errno == ENODATA || errno == ENOTSUP)) {
      facts.attributes = HostFacts::Attributes::kNone;
    } else {
      facts.attributes = HostFacts::Attributes::kUnreadable;
      facts.error = ErrorOf(errno);
    }
  } else if (cifs) {
    // The server's attribute word; any other length cannot be understood.
    if (got != 4) {
      facts.attributes = HostFacts::Attributes::kUnreadable;
      facts.error = HostError::kOther;
      return;
    }
    facts.attributes = HostFacts::Attributes::kBits;
    facts.bits = 0;
    for (int i = 3; i >= 0; --i)
      facts.bits = (facts.bits << 8) | static_cast<unsigned char>(value[i]);
  } else {
    facts.attributes = HostFacts::Attributes::kRecord;
    facts.record = std::string_view(value, static_cast<std::size_t>(got));
  }
}

HostError LinuxDosHost::DeleteInspected() {
  if (heldDirectory_ < 0) return HostError::kOther;
  const int directory = std::exchange(heldDirectory_, -1);
  if (::unlinkat(directory, heldName_.c_str(), 0) != 0) return ErrorOf(errno);
  return HostError::kNone;
}

HostDeletionCheck LinuxDosHost::CheckDeletion(HostFolder& base, bool held) {
  Folder& folder = static_cast<Folder&>(base);
  const int directory = folder.fd.Get();
  FolderChecks& checks = folder.checks;
  if (!checks.asked) {
    // What holds for every file of the folder, asked once: the mount first, as a read-only one
    // refuses every deletion, whoever asks; then the folder as the kernel would judge the
    // deletion, by the effective user, ACLs included; then its sticky bit and owner.
    checks.asked = true;
    struct statvfs volume;
    struct stat folderStatus;
    if (::fstatvfs(directory, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
      checks.refusal = HostDeletionCheck::kReadOnlyFileSystem;
    } else if (::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) {
      checks.refusal = errno == EROFS                      ? HostDeletionCheck::kReadOnlyFileSystem
                       : errno == EACCES || errno == EPERM ? HostDeletionCheck::kFolderNotWritable
                                                           : HostDeletionCheck::kUnknown;
    } else if (::fstat(directory, &folderStatus) == 0) {
      checks.statusKnown = true;
      checks.sticky = (folderStatus.st_mode & S_ISVTX) != 0;
      checks.owner = folderStatus.st_uid;
    }
  }
  if (checks.refusal != HostDeletionCheck::kAllowed) return checks.refusal;
  if (!held) return HostDeletionCheck::kAllowed;
  if (heldDirectory_ != directory || !checks.statusKnown) return HostDeletionCheck::kUnknown;
  // In a sticky folder only the file's owner, the folder's and root may delete it.
  if (checks.sticky && user_ != 0 && user_ != heldOwner_ && user_ != checks.owner) {
    return HostDeletionCheck::kUnknown;
  }
  // The file's own flags, as its status gave them, or else read through the file itself; a
  // file system without them has none.
  if (heldFlagsKnown_) {
    if (heldImmutable_) return HostDeletionCheck::kImmutable;
    if (heldAppendOnly_) return HostDeletionCheck::kAppendOnly;
    return HostDeletionCheck::kAllowed;
  }
  Descriptor file(::openat(directory, heldName_.c_str(), O_RDONLY | O_NOFOLLOW | kFileFlags));
  if (!file.IsOpen()) return HostDeletionCheck::kUnknown;
  int flags = 0;
  if (probe.fileFlags(file.Get(), flags) != 0) {
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? HostDeletionCheck::kAllowed
                                                                  : HostDeletionCheck::kUnknown;
  }
  if ((flags & FS_IMMUTABLE_FL) != 0) return HostDeletionCheck::kImmutable;
  if ((flags & FS_APPEND_FL) != 0) return HostDeletionCheck::kAppendOnly;
  return HostDeletionCheck::kAllowed;
}

HostDeletionCheck LinuxDosHost::CheckFolderDeletion(HostFolder& base) {
  // The folder's own flags, read through the folder opened for reading; a file system without
  // them has none.
  Descriptor folder(::openat(static_cast<Folder&>(base).fd.Get(), ".",
                             O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
  if (!folder.IsOpen()) return HostDeletionCheck::kUnknown;
  int flags = 0;
  if (::ioctl(folder.Get(), FS_IOC_GETFLAGS, &flags) != 0) {
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? HostDeletionCheck::kAllowed
                                                                  : HostDeletionCheck::kUnknown;
  }
  if ((flags & FS_IMMUTABLE_FL) != 0) return HostDeletionCheck::kFolderImmutable;
  if ((flags & FS_APPEND_FL) != 0) return HostDeletionCheck::kFolderAppendOnly;
  return HostDeletionCheck::kAllowed;
}

HostError LinuxDosHost::OpenFileForReading(HostFolder& base, std::string_view name,
                                           std::unique_ptr<HostFile>& file) {
  // Only a regular file is opened, so that opening never touches a device or a FIFO; and only
  // for reading, so that no other program's hold on it is ever broken.
  const int directory = static_cast<Folder&>(base).fd.Get();
  const char* entry = Terminated(name);
  struct stat status;
  if (::fstatat(directory, entry, &status, 0) != 0) return ErrorOf(errno);
  if (!S_ISREG(status.st_mode)) return HostError::kNotAFile;
  Descriptor fd(::openat(directory, entry, O_RDONLY | kFileFlags));
  if (!fd.IsOpen()) return ErrorOf(errno);
  if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return HostError::kNotAFile;  // replaced while it was opened
  }
  auto opened = std::make_unique<File>();
  opened->fd = std::move(fd);
  file = std::move(opened);
  return HostError::kNone;
}

HostError LinuxDosHost::CreateEmptyFile(HostFolder& base, std::string_view name,
                                        std::unique_ptr<HostFile>& file) {
  const int directory = static_cast<Folder&>(base).fd.Get();
  Descriptor fd(::openat(directory, Terminated(name),
                         O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kFileFlags, 0666));
  if (!fd.IsOpen()) return ErrorOf(errno);
  // The new file is the program's own: whatever the umask says, its owner may read and write
  // it, so that it can be classified and deleted again.
  constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
  struct stat status;
  if (::fstat(fd.Get(), &status) == 0 && (status.st_mode & kOwnerReadWrite) != kOwnerReadWrite) {
    ::fchmod(fd.Get(), (status.st_mode & 07777) | kOwnerReadWrite);
  }
  auto opened = std::make_unique<File>();
  opened->fd = std::move(fd);
  file = std::move(opened);
  return HostError::kNone;
}

HostError LinuxDosHost::ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(static_cast<File&>(file).fd.Get(), buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return HostError::kNone;
    }
    if (errno != EINTR) return HostError::kIo;
  }
}

HostError LinuxDosHost::FileLength(HostFile& file, std::uint64_t& length) {
  struct stat status;
  if (::fstat(static_cast<File&>(file).fd.Get(), &status) != 0) return ErrorOf(errno);
  length = static_cast<std::uint64_t>(status.st_size);
  return HostError::kNone;
}

HostError LinuxDosHost::FileIdentity(HostFile& file, HostIdentity& identity) {
  struct stat status;
  if (::fstat(static_cast<File&>(file).fd.Get(), &status) != 0) return ErrorOf(errno);
  identity = IdentityOf(status);
  return HostError::kNone;
}

}  // namespace tovrin
