#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/text_reader.h"

namespace tovrin {

// The DOS file system over the host's (Linux). TOVRIN_DRIVE_<letter> maps a drive letter to a
// host directory; C is "/" unless set. Names are found without regard to ASCII case, an exact
// match first. Each drive's current directory is held open, and every search and deletion works
// on that open directory, never through a path, so nothing renamed or linked in afterwards can
// send a deletion elsewhere; a deletion never follows a symbolic link.
class HostDosFiles : public DosFileSystem {
 public:
  // getenv looks up a setting (nothing when unset). hostCurrentDirectory, when not empty, is
  // taken as the process's current directory.
  explicit HostDosFiles(std::function<std::optional<std::string>(const std::string&)> getenv,
                        std::string hostCurrentDirectory = {});
  ~HostDosFiles() override;
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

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
  // An owned file descriptor, closed when replaced or destroyed.
  class Descriptor {
   public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

   private:
    int fd_ = -1;
  };

  struct Drive {
    bool mapped = false;
    std::string hostRoot;  // the directory the setting names, as written there
    Descriptor root;       // open while the drive is ready
    Descriptor current;    // the drive's current directory
  };

  class FileSource;
  enum class Kind { kNotOrdinary, kOrdinary, kReadOnly };

  bool OpenRoot(Drive& drive);
  Drive& PresentDrive(char letter);
  int CurrentDirectoryDescriptor();
  Descriptor Enter(Drive& drive, const std::vector<Text>& names, std::vector<Text>& hostNames);
  std::optional<std::string> FindName(int directory, const Text& name);
  void OpenExisting(int directory, const std::string& hostName, bool readWrite);
  void TakeOpenFile(Descriptor file);
  Kind Classify(int directory, const char* name, unsigned char type);
  bool ReadDosAttributes(int directory, const char* name, std::uint32_t& bits);
  long GetDosAttrib(int directory, const char* name, char* buffer, std::size_t size);

  std::function<std::optional<std::string>(const std::string&)> getenv_;
  std::string hostCurrentDirectory_;

  std::array<Drive, 26> drives_;
  CurrentDirectories names_;  // each drive's current directory below its root, in host case
  char currentDrive_ = 'C';

  Descriptor file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<TextReader> reader_;

  bool attributesByName_ = true;  // the host reads an attribute by directory and name

  // Scratch space, kept so that a search makes no allocation for each entry.
  Text entryName_;
  std::string attributePath_;
  std::string attributeValue_;
};

}  // namespace tovrin
