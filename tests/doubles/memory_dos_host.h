#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/dos/dos_path.h"
#include "platform/text.h"

namespace tovrin {

struct MemoryFile {
  Text contents;
  std::uint32_t attributes = 0;  // DosAttributes bits
};

// A host in memory: drives, folders whose entries keep the order they were added in, files
// with their DOS attributes (as bits, or as the raw user.DOSATTRIB record) and contents, and
// refusals on demand. It gives only the host's primitives: every name is taken exactly, a
// leading dot is hidden by its convention, and it decides nothing else.
class MemoryDosHost : public DosHost {
 public:
  MemoryDosHost();
  ~MemoryDosHost() override;

  struct Drive {
    bool present = false;
    bool notReady = false;
    bool writeProtected = false;
  };
  // A file or folder; parent holds the names of its folder as they are stored.
  struct Entry {
    DosPath parent;
    Text name;
    bool directory = false;
    bool removed = false;  // deleted: no longer listed, looked up or opened
    MemoryFile file;
    bool undeletable = false;
    bool unopenable = false;
    std::uint64_t identity = 0;                 // never the same for two entries
    std::optional<std::string> dosAttribValue;  // the raw value, when one was given
    bool attributesUnreadable = false;
    bool attributesSayGone = false;  // the attribute read says the file is not there
    bool lengthReadsZero = false;    // its length is given as 0 whatever it holds
    bool readFails = false;          // reading it fails
    bool immutable = false;    // a file or folder the host marks immutable: the file's deletion
                               // is refused, and every deletion or creation in the folder
    bool appendOnly = false;   // a file or folder the host marks append-only: the file's deletion
                               // is refused, and every deletion in the folder
    bool writeDenied = false;  // a folder the user may not write: nothing in it is
                               // deleted or created
    HostOther special = HostOther::kUnknown;  // not kUnknown: neither file nor folder, but this
  };

  std::array<Drive, 26> drives;
  // Drives whose root is a folder of another drive, as a host's setting maps a letter to a
  // folder: present, and over whatever drive of that letter there is.
  std::array<std::optional<DosPath>, 26> mapped;
  DosPath start{'C', {}};      // where the run starts
  std::vector<Entry> entries;  // every file and folder, in the order they were added
  int openFiles = 0;           // files open now

  // The entry of that exact name in the folder, or nullptr.
  Entry* FindExact(const DosPath& folder, const Text& name);
  Entry& NewEntry(const DosPath& parent, const Text& name, bool directory, MemoryFile file);
  // The folder's identity: the root's by its drive, another's by its entry.
  std::optional<HostIdentity> IdentityOfFolder(const DosPath& folder);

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
  HostDeletionCheck CheckFolderDeletion(HostFolder& folder) override;
  HostError OpenFileForReading(HostFolder& folder, std::string_view name,
                               std::unique_ptr<HostFile>& file) override;
  HostError CreateEmptyFile(HostFolder& folder, std::string_view name,
                            std::unique_ptr<HostFile>& file) override;
  HostError ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) override;
  HostError FileLength(HostFile& file, std::uint64_t& length) override;
  HostError FileIdentity(HostFile& file, HostIdentity& identity) override;

 private:
  struct Folder;
  struct File;
  struct Listing;

  bool Ready(char drive) const;
  // True when the folder is one the user may not write.
  bool WriteDenied(const DosPath& folder);
  // The entry of a folder that is not a root, or nullptr.
  const Entry* FolderEntry(const DosPath& folder);

  std::uint64_t nextIdentity_ = 1;
  std::optional<std::uint64_t> held_;  // the entry the last Inspect for deletion held
};

}  // namespace tovrin
