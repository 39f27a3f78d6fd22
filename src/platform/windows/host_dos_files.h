#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/host_environment.h"
#include "platform/text.h"
#include "platform/text_reader.h"

namespace tovrin {

// The DOS file system over Windows' own drives and files. The 26 letters are the drives Windows
// has; TOVRIN_DRIVE_<letter> maps a letter to a Windows folder instead, also over a real drive.
// Names are looked up by the file system (case-blind as it is), and in a case-sensitive folder
// the exact name first, then the first in byte order of those that differ only in case. The
// current directory of each drive is held open, so that it cannot be renamed or replaced while
// it is current; every file is opened inside it, never by a path, its attributes are read from
// that open file, and that very file is deleted. A deletion never follows a reparse point.
// Texts become Windows names through UTF-8 when they are valid UTF-8, else through the console's
// OEM code page; names found on the disk are given in UTF-8.
class WindowsDosFiles : public DosFileSystem {
 public:
  // getenv looks up a setting (nothing when unset). hostCurrentDirectory, when not empty, is
  // taken as the process's current directory.
  explicit WindowsDosFiles(EnvironmentLookup getenv, std::wstring hostCurrentDirectory = {});
  ~WindowsDosFiles() override;
  WindowsDosFiles(const WindowsDosFiles&) = delete;
  WindowsDosFiles& operator=(const WindowsDosFiles&) = delete;

  void Start() override;
  Text CurrentDirectory() override;
  void OpenOrCreateFile(const Text& name) override;
  std::int32_t FileLength() override;
  void CloseFile() override;
  void OpenTextFile(const Text& name) override;
  bool AtEndOfText() override;
  Text ReadTextLine() override;
  void DeleteMatchingFiles(const Text& pattern) override;
  void SelectDrive(const Text& drive) override;
  void ChangeDirectory(const Text& path) override;
  Text FirstMatchingFile(const Text& pattern) override;

 private:
  // An owned Windows handle (void* as HANDLE is), closed when replaced or destroyed.
  class Handle {
   public:
    Handle() = default;
    explicit Handle(void* handle) : handle_(handle) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : handle_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void* Get() const { return handle_; }
    bool IsOpen() const { return handle_ != nullptr; }
    void* Release();
    void Reset(void* handle = nullptr);

   private:
    void* handle_ = nullptr;
  };

  struct Drive {
    bool present = false;  // a drive Windows has, or a mapped one
    bool mapped = false;
    std::wstring hostRoot;                   // the folder of the drive's root, as a \\?\ path
    Handle root;                             // open while the drive is ready
    Handle current;                          // the drive's current directory
    std::vector<std::wstring> currentNames;  // its names below the root, as the folders have them
  };

  // Which file or folder it is: a volume's serial number (0 for a file, which is known by the
  // folder it is in), the index on it, and for a file the time it was made.
  struct FileId {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t created = 0;
    bool operator==(const FileId&) const = default;
  };

  // The list file OpenOrCreateFile opened last: the folder it was in (by volume and index only,
  // since a host may give a folder's creation time anew as its entries change), its name
  // there, the file.
  struct OpenedList {
    FileId directory;
    std::wstring name;
    FileId file;
  };

  class FileSource;
  struct Candidate;

  bool OpenRoot(Drive& drive);
  Drive& PresentDrive(char letter);
  void* CurrentDirectoryHandle();
  std::wstring CurrentFolderPath() const;
  Handle Enter(Drive& drive, const std::vector<Text>& names, std::vector<Text>& hostNames,
               std::vector<std::wstring>& wideNames);
  std::optional<std::wstring> FindByCase(const std::wstring& folder, const std::wstring& name);
  void OpenListed(const Text& name, bool createMissing);
  void TakeOpenFile(Handle file);
  Candidate Classify(void* directory, const std::wstring& name, std::optional<std::uint32_t> listed,
                     bool forDeletion, bool listFile);

  EnvironmentLookup getenv_;
  std::wstring hostCurrentDirectory_;

  std::array<Drive, 26> drives_;
  CurrentDirectories names_;  // each drive's current directory below its root, in UTF-8
  char currentDrive_ = 'C';

  Handle file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<TextReader> reader_;
  std::optional<OpenedList> openedList_;

  Text entryName_;  // scratch space, kept so that a search makes no allocation for each entry
};

}  // namespace tovrin
