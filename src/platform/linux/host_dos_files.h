#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_attributes.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/text.h"
#include "platform/text_reader.h"

namespace tovrin {

// The DOS file system over the host's (Linux). TOVRIN_DRIVE_<letter> maps a drive letter to a
// host directory; C is "/" unless set. Names are found without regard to ASCII case, an exact
// match first. Each drive's current directory is held open (for reading, where it may be read),
// and every search and deletion works on that open directory, never through a path, so nothing
// renamed or linked in afterwards can send a deletion elsewhere; a deletion never follows a
// symbolic link. A file is deleted only on what could be read about it: one whose mode or DOS
// attributes cannot be read or understood is found but never deleted.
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
    std::string hostRoot;         // the directory the setting names, as written there
    Descriptor root;              // open while the drive is ready
    Descriptor current;           // the drive's current directory
    bool listable = false;        // current is open for reading its entries
    bool listingAtStart = false;  // and has not been read since it was opened
  };

  // The file OpenOrCreateFile opened last: its directory, its name on the host and its
  // identity, so that the list file deleted is always that very file.
  struct OpenedFile {
    std::uint64_t directoryDevice;
    std::uint64_t directoryInode;
    std::string hostName;
    std::uint64_t device;
    std::uint64_t inode;
  };

  class FileSource;
  // What a directory entry is for a search: not found at all (hidden, system, not a regular
  // file), found and deletable, found but read-only, or found but not classified (its mode or
  // DOS attributes could not be read or decoded), which is never deleted.
  enum class Kind { kNotOrdinary, kOrdinary, kReadOnly, kUnclassified };
  enum class Attributes { kKnown, kUnknown, kGone };

  bool OpenRoot(Drive& drive);
  void SetCurrent(Drive& drive, Descriptor current, bool listable);
  Drive& PresentDrive(char letter);
  int CurrentDirectoryDescriptor();
  Descriptor Enter(Drive& drive, const std::vector<Text>& names, std::vector<Text>& hostNames,
                   bool& listable);
  std::optional<std::string> FindName(int directory, const Text& name);
  void OpenExisting(int directory, const std::string& hostName, struct stat& status);
  void TakeOpenFile(Descriptor file);
  Kind Classify(int directory, const char* name, unsigned char type, struct stat& status);
  static void ThrowUnlessDeletable(Kind kind);
  Attributes ReadDosAttributes(int directory, const char* name, DosAttributes& attributes);
  long GetDosAttrib(int directory, const char* name, char* buffer, std::size_t size);
  // A descriptor of the drive's current directory to read from its first entry, or -1.
  int StartListing(Drive& drive, Descriptor& extra);
  void DeleteListFile(int directory, const Text& pattern);

  std::function<std::optional<std::string>(const std::string&)> getenv_;
  std::string hostCurrentDirectory_;

  std::array<Drive, 26> drives_;
  CurrentDirectories names_;  // each drive's current directory below its root, in host case
  char currentDrive_ = 'C';

  Descriptor file_;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<TextReader> reader_;
  std::optional<OpenedFile> openedList_;

  bool attributesByName_ = true;  // the host reads an attribute by directory and name

  // Scratch space, kept so that a search makes no allocation for each entry or line.
  std::vector<char> listingBuffer_;  // the current directory's entries
  std::vector<char> lookupBuffer_;   // a directory's entries while a name is looked up
  std::string enterPath_;
  Text entryName_;
  std::string attributePath_;
  std::string attributeValue_;
};

}  // namespace tovrin
