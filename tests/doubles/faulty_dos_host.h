#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doubles/forwarding_dos_host.h"
#include "platform/dos/dos_host.h"

namespace tovrin {

// The one fault injector of the host's primitives: it forwards every primitive to another host
// and makes a chosen one fail instead: the n-th call of any primitive (SameName, which cannot
// fail, is forwarded and not counted), or the n-th call of one primitive by name ("OpenFolder",
// "Inspect"...). A primitive made to fail is not forwarded and has no effect: one that returns a
// HostError returns the chosen one, ReadDrives and FindStart return false, Inspect says the
// entry is there but cannot be told (what kUnknown with the chosen error), CheckDeletion and
// CheckFolderDeletion say they cannot tell.
class FaultyDosHost : public ForwardingDosHost {
 public:
  explicit FaultyDosHost(DosHost& target) : ForwardingDosHost(target) {}

  // The n-th (from 1) primitive call fails with error.
  void FailCall(int n, HostError error);
  // The n-th (from 1) call of the named primitive fails with error. Misuse (no such
  // primitive, n below 1) throws std::invalid_argument.
  void FailPrimitive(const std::string& primitive, int n, HostError error);

  // The names of the primitives that may fail, in the interface's order.
  static const std::vector<std::string>& Primitives();

  // Every primitive called so far that may fail, by name, in order; and how many failed.
  std::vector<std::string> calls;
  int injected = 0;

  bool ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) override;
  bool FindStart(HostStart& start, std::string& why) override;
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
  struct Plan {
    std::string primitive;  // empty: any primitive
    int n;
    HostError error;
  };
  // Counts the call; the error to give instead of forwarding it, when one is planned.
  std::optional<HostError> Planned(const char* primitive);

  std::vector<Plan> plans_;
  std::vector<int> primitiveCalls_ = std::vector<int>(Primitives().size(), 0);
};

}  // namespace tovrin
