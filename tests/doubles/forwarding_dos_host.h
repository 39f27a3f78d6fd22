/*
 * Passes host primitives straight through to a target host, with the same arguments and the
 * target's own result. Folders, listings and files are created by the target and handed back to it
 * later, so this layer keeps no state besides the reference. A derived class overrides the
 * primitives it wants to change and calls the version here to reach the target.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/text.h"

namespace tovrin {

// A host that hands every primitive to another one unchanged: the base of a double that
// changes a few primitives and leaves the rest to the host behind it.
class ForwardingDosHost : public DosHost {
 public:
  // Keeps a reference and does not own the host, so the target must outlive this object.
  explicit ForwardingDosHost(DosHost& target) : target_(target) {}

  // The host every primitive goes to.
  DosHost& target() const { return target_; }

  bool ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) override {
    return target_.ReadDrives(drives, why);
  }
  bool FindStart(HostStart& start, std::string& why) override {
    return target_.FindStart(start, why);
  }
  bool SameName(std::string_view a, std::string_view b) override { return target_.SameName(a, b); }
  HostError OpenRoot(char letter, std::unique_ptr<HostFolder>& root) override {
    return target_.OpenRoot(letter, root);
  }
  HostError OpenFolder(HostFolder& base, const std::vector<Text>& names,
                       std::unique_ptr<HostFolder>& folder, std::vector<Text>& ownNames) override {
    return target_.OpenFolder(base, names, folder, ownNames);
  }
  HostError FolderIdentity(HostFolder& folder, HostIdentity& identity) override {
    return target_.FolderIdentity(folder, identity);
  }
  HostError FolderPath(HostFolder& folder, std::string& path) override {
    return target_.FolderPath(folder, path);
  }
  HostError OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) override {
    return target_.OpenListing(folder, listing);
  }
  // Goes to the target's own RestartListing and not through OpenListing of this object, so a
  // derived class that overrides only OpenListing does not see restarts.
  HostError RestartListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) override {
    return target_.RestartListing(folder, listing);
  }
  HostError NextEntry(HostListing& listing, HostEntry& entry, bool& atEnd) override {
    return target_.NextEntry(listing, entry, atEnd);
  }
  void Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
               InspectFor purpose, HostFacts& facts) override {
    target_.Inspect(folder, name, listed, purpose, facts);
  }
  // Takes no arguments: what gets deleted depends on what the target holds from an earlier
  // Inspect, so a derived class that answers Inspect itself leaves the target with whatever it
  // held before.
  HostError DeleteInspected() override { return target_.DeleteInspected(); }
  HostDeletionCheck CheckDeletion(HostFolder& folder, bool held) override {
    return target_.CheckDeletion(folder, held);
  }
  HostDeletionCheck CheckFolderDeletion(HostFolder& folder) override {
    return target_.CheckFolderDeletion(folder);
  }
  HostError OpenFileForReading(HostFolder& folder, std::string_view name,
                               std::unique_ptr<HostFile>& file) override {
    return target_.OpenFileForReading(folder, name, file);
  }
  HostError CreateEmptyFile(HostFolder& folder, std::string_view name,
                            std::unique_ptr<HostFile>& file) override {
    return target_.CreateEmptyFile(folder, name, file);
  }
  HostError ReadFile(HostFile& file, char* buffer, std::size_t size, std::size_t& got) override {
    return target_.ReadFile(file, buffer, size, got);
  }
  HostError FileLength(HostFile& file, std::uint64_t& length) override {
    return target_.FileLength(file, length);
  }
  HostError FileIdentity(HostFile& file, HostIdentity& identity) override {
    return target_.FileIdentity(file, identity);
  }

 private:
  // Being a reference, it is fixed at construction; changing hosts takes a new forwarder.
  DosHost& target_;
};

}  // namespace tovrin
