#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

// The letters the system has drives for, one bit a letter from A: those the system's list
// (GetLogicalDrives) gives, and each one it leaves out that the system knows by its name.
unsigned long DriveLetters(unsigned long listed);

// Windows' file primitives. The 26 letters are the drives Windows has; TOVRIN_DRIVE_<letter>
// maps a letter to a Windows folder instead, also over a real drive. Folders are open handles
// and every name is opened inside one (NtCreateFile relative to the folder), never through a
// path; a folder's entries are listed by its path, once that path is checked to lead to the
// held folder still. Hidden and system are the file's own attributes, read from the file
// opened for them, never from the listing; no name is hidden by its spelling. An entry is
// opened itself, never what a reparse point leads to, and a file counts only when it is proven
// to be the entry of the held folder: by the system's own path for the opened file, which must
// be the folder's and the entry's name as the folder spells it, exactly; else by the folder at
// the path the system gives the file being the held folder, where the volume's serial tells
// one volume (not 0, nor the serial of two drives). Unproven, it is kept and told as a file that
// cannot be classified: a link the file system does not show as a reparse point (a Unix
// symbolic link under Wine) is never a file to delete. Names are found without regard to case,
// as Windows does. Texts become Windows names through UTF-8 when they are valid UTF-8, else
// through the console's OEM code page; names are given in UTF-8.
class WindowsDosHost : public DosHost {
 public:
  // The call that starts a folder's listing, as FindFirstFileExW with FindExInfoBasic and
  // FindExSearchNameMatch: pattern a \\?\ path ending in "\*" (or in one name, to learn how the
  // folder spells it), findData a WIN32_FIND_DATAW. It gives the search handle, or
  // INVALID_HANDLE_VALUE with the error for GetLastError.
  using FindFirstCall = void* (*)(const wchar_t* pattern, void* findData);
  // The system's path for an open file or folder, as GetFinalPathNameByHandleW: the length
  // written (or needed, when size is too small), 0 when it cannot say.
  using FinalPathCall = unsigned long (*)(void* handle, wchar_t* path, unsigned long size,
                                          unsigned long flags);
  // The serial of the volume an open file or folder is on; false when it cannot be read.
  using VolumeSerialCall = bool (*)(void* handle, std::uint32_t& serial);
  // The attributes of an open file or folder (FILE_ATTRIBUTE_*); false when they cannot be read.
  using AttributesCall = bool (*)(void* handle, unsigned long& attributes);
  // Marks an open file for deletion when it is closed, as SetFileInformationByHandle with
  // FileDispositionInfo: ERROR_SUCCESS, or the system's error.
  using DispositionCall = unsigned long (*)(void* handle);
  // The letters the system has drives for, as GetLogicalDrives: one bit a letter from A.
  using LogicalDrivesCall = unsigned long (*)();

  // The system calls a test may stand in for; each one left empty is the system's own.
  struct Calls {
    FindFirstCall findFirst = nullptr;
    FinalPathCall finalPath = nullptr;
    VolumeSerialCall volumeSerial = nullptr;
    AttributesCall attributes = nullptr;
    DispositionCall disposition = nullptr;
    LogicalDrivesCall logicalDrives = nullptr;
  };

  // getenv looks up a setting (nothing when unset). hostCurrentDirectory, when not empty, is
  // taken as the process's current directory. findFirst, when given, starts every listing.
  explicit WindowsDosHost(EnvironmentLookup getenv, std::wstring hostCurrentDirectory = {},
                          FindFirstCall findFirst = nullptr);
  // As above, with the system calls calls gives in place of the system's own.
  WindowsDosHost(EnvironmentLookup getenv, std::wstring hostCurrentDirectory, Calls calls);
  ~WindowsDosHost() override;
  WindowsDosHost(const WindowsDosHost&) = delete;
  WindowsDosHost& operator=(const WindowsDosHost&) = delete;

  bool ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) override;
  bool FindStart(HostStart& start, std::string& why) override;
  bool SameName(std::string_view a, std::string_view b) override;
  HostError OpenRoot(char letter, std::unique_ptr<HostFolder>& root) override;
  HostError OpenFolder(HostFolder& base, const std::vector<Text>& names,
                       std::unique_ptr<HostFolder>& folder, std::vector<Text>& ownNames) override;
  HostError FolderIdentity(HostFolder& folder, HostIdentity& identity) override;
  HostError FolderPath(HostFolder& folder, std::string& path) override;
  HostError OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) override;
  HostError NextEntry(HostListing& listing, HostEntry& entry, bool& atEnd) override;
  void Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
               InspectFor purpose, HostFacts& facts) override;
  HostError DeleteInspected() override;
  HostDeletionCheck CheckDeletion(HostFolder& folder, bool held) override;
  // Windows has no flags that refuse deletions in a folder: its refusals are the entry's own.
  HostDeletionCheck CheckFolderDeletion(HostFolder&) override {
    return HostDeletionCheck::kAllowed;
  }
  HostError OpenFileForReading(HostFolder& folder, std::string_view name,
                               std::unique_ptr<HostFile>& file) override;
  HostError CreateEmptyFile(HostFolder& folder, std::string_view name,
                            std::unique_ptr<HostFile>& file) override;
  HostError ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) override;
  HostError FileLength(HostFile& file, std::uint64_t& length) override;
  HostError FileIdentity(HostFile& file, HostIdentity& identity) override;

 private:
  class Listing;
  friend class Listing;

  // True when serial is proof of which volume a file or folder is on: not 0, which a host
  // gives volumes it cannot tell apart, and not the serial of two of the system's drives.
  bool SerialIsUnique(std::uint32_t serial);

  EnvironmentLookup getenv_;
  std::wstring hostCurrentDirectory_;
  Calls calls_;
  std::array<std::wstring, 26> hostRoots_;  // each present drive's root, as a \\?\ path
  std::array<bool, 26> mapped_{};           // which of them a setting maps
  // The serials of the system's drives, read when first needed; each drive's at most once.
  std::optional<std::vector<std::uint32_t>> driveSerials_;

  void* held_ = nullptr;                 // the file the last Inspect for deletion held open
  const Listing* lastListed_ = nullptr;  // the listing that gave the last entry
  std::wstring finalScratch_;            // kept, so that an entry's check makes no allocation
};

// Holds the primitives, so that they are made before the rules over them.
struct WindowsDosHostHolder {
  WindowsDosHost windowsHost;
};

// The DOS file system on Windows: the portable rules over Windows' primitives.
class WindowsDosFiles : private WindowsDosHostHolder, public PortableDosFiles {
 public:
  explicit WindowsDosFiles(EnvironmentLookup getenv, std::wstring hostCurrentDirectory = {},
                           WindowsDosHost::FindFirstCall findFirst = nullptr)
      : WindowsDosHostHolder{WindowsDosHost(std::move(getenv), std::move(hostCurrentDirectory),
                                            findFirst)},
        PortableDosFiles(windowsHost) {}
  WindowsDosFiles(EnvironmentLookup getenv, std::wstring hostCurrentDirectory,
                  WindowsDosHost::Calls calls)
      : WindowsDosHostHolder{WindowsDosHost(std::move(getenv), std::move(hostCurrentDirectory),
                                            calls)},
        PortableDosFiles(windowsHost) {}

  // The primitives under it.
  WindowsDosHost& host() { return windowsHost; }
};

}  // namespace tovrin
