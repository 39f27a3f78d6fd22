#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/dos/portable_dos_files.h"
#include "platform/environment.h"

namespace tovrin {

// Linux's file primitives. TOVRIN_DRIVE_<letter> maps a drive letter to a host directory; C is
// "/" unless set. TOVRIN_SAMBA_MAP=hidden,system (either word alone too) also reads hidden from
// the others' execute bit and system from the group's, as Samba maps them. Folders are open
// descriptors and every name is taken inside one (openat, fstatat, unlinkat), never through a path;
// a deletion never follows a symbolic link. Hidden by the host's convention: a leading dot. The DOS
// attributes are the user.DOSATTRIB record, read by directory and name with getxattrat, or on
// kernels without it with lgetxattr through the open directory's entry in /proc.
class LinuxDosHost : public DosHost {
 public:
  // getenv looks up a setting (nothing when unset). hostCurrentDirectory, when not empty, is
  // taken as the process's current directory.
  explicit LinuxDosHost(EnvironmentLookup getenv, std::string hostCurrentDirectory = {});
  ~LinuxDosHost() override;
  LinuxDosHost(const LinuxDosHost&) = delete;
  LinuxDosHost& operator=(const LinuxDosHost&) = delete;

  bool ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) override;
  bool FindStart(HostStart& start, std::string& why) override;
  bool SameName(std::string_view a, std::string_view b) override;
  HostError OpenRoot(char letter, std::unique_ptr<HostFolder>& root) override;
  HostError OpenFolder(HostFolder& base, const std::vector<Text>& names,
                       std::unique_ptr<HostFolder>& folder, std::vector<Text>& ownNames) override;
  HostError FolderIdentity(HostFolder& folder, HostIdentity& identity) override;
  HostError FolderPath(HostFolder& folder, std::string& path) override;
  HostError OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) override;
  HostError RestartListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) override;
  HostError NextEntry(HostListing& listing, HostEntry& entry, bool& atEnd) override;
  void Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
               InspectFor purpose, HostFacts& facts) override;
  HostError DeleteInspected() override;
  HostDeletionCheck CheckDeletion(HostFolder& folder, bool held) override;
  HostDeletionCheck CheckFolderDeletion(HostFolder& folder) override;
  HostError OpenFileForReading(HostFolder& folder, std::string_view name,
                               std::unique_ptr<HostFile>& file) override;
  HostError CreateEmptyFile(HostFolder& folder, std::string_view name,
                            std::unique_ptr<HostFile>& file) override;
  HostError ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) override;
  HostError FileLength(HostFile& file, std::uint64_t& length) override;
  HostError FileIdentity(HostFile& file, HostIdentity& identity) override;

  // The calls that tell where a folder's files keep their DOS attributes, which a test may
  // stand in for: the type of the file system an open directory is on (statfs's f_type, or -1
  // when it cannot be told), and FAT_IOCTL_GET_ATTRIBUTES on an open file of a FAT file system
  // (0 with the bits, or -1 with errno). FAT file systems keep the attributes themselves, SMB
  // client mounts (cifs, smb3) show the server's in user.cifs.dosattrib, and everywhere else
  // they are the user.DOSATTRIB record. Also statx of a name inside an open directory (0, or -1
  // with errno), which gives the immutable and append-only flags with the status where the file
  // system reports them (stx_attributes_mask), and FS_IOC_GETFLAGS on an open file (0, or -1
  // with errno), which a deletion check asks for those flags where statx does not give them.
  struct FileSystemProbe {
    std::function<long long(int directory)> fileSystemType;
    std::function<int(int file, std::uint32_t& bits)> fatAttributes;
    std::function<int(int directory, const char* name, int flags, unsigned mask,
                      struct ::statx& status)>
        status;
    std::function<int(int file, int& flags)> fileFlags;
  };
  FileSystemProbe probe;

 private:
  class Listing;
  friend class Listing;

  struct Status;
  const char* Terminated(std::string_view name);
  bool Stat(int directory, const char* name, Status& status);
  long GetAttribute(int directory, const char* name, const char* attribute, char* buffer,
                    std::size_t size);
  void ReadFatAttributes(int directory, const char* entry, HostFacts& facts);
  void ReadAttributeValue(int directory, const char* entry, bool cifs, HostFacts& facts);
  std::vector<char> TakeBuffer();

  EnvironmentLookup getenv_;
  std::string hostCurrentDirectory_;
  std::array<std::string, 26> hostRoots_;  // each mapped drive's directory, as the setting says
  bool attributesByName_ = true;  // getxattrat is there; else the attributes go through /proc
  bool mapHidden_ = false;        // TOVRIN_SAMBA_MAP: hidden is the others' execute bit
  bool mapSystem_ = false;        // and system the group's

  bool statusWithFlags_ = true;  // statx is there; else fstatat, and the flags from the file
  uid_t user_ = 0;               // the effective user, read with the drives
  // Where the files of a device keep their DOS attributes, once asked (statfs's f_type).
  std::vector<std::pair<std::uint64_t, long long>> fileSystemTypes_;

  // The entry the last Inspect for deletion held: its directory (not owned) and name, its
  // owner, and its immutable and append-only flags when the status gave them.
  int heldDirectory_ = -1;
  std::string heldName_;
  uid_t heldOwner_ = 0;
  bool heldFlagsKnown_ = false;
  bool heldImmutable_ = false;
  bool heldAppendOnly_ = false;

  // Scratch space, kept so that a search makes no allocation for each entry or line.
  std::vector<std::vector<char>> spareBuffers_;  // for listings
  std::string name_;
  std::string path_;
  std::string attributePath_;
  std::string attributeValue_;
  std::array<char, 256> smallValue_{};
};

// Holds the primitives, so that they are made before the rules over them.
struct LinuxDosHostHolder {
  LinuxDosHost linuxHost;
};

// The DOS file system on Linux: the portable rules over Linux's primitives.
class LinuxDosFiles : private LinuxDosHostHolder, public PortableDosFiles {
 public:
  explicit LinuxDosFiles(EnvironmentLookup getenv, std::string hostCurrentDirectory = {})
      : LinuxDosHostHolder{LinuxDosHost(std::move(getenv), std::move(hostCurrentDirectory))},
        PortableDosFiles(linuxHost) {}

  // The primitives under it.
  LinuxDosHost& host() { return linuxHost; }
};

}  // namespace tovrin
