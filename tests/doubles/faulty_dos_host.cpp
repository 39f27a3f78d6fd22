/*
 * Puts a numbered checkpoint in front of the host primitives so that tests can make a chosen call
 * fail. Each override first asks Planned, which counts the call and searches the plans; if one
 * matches, the override reports failure in the form its signature allows, and otherwise it calls
 * the base class, which forwards to the target. Plans stay in the list after they hit, but the
 * counts only grow during normal use, so each one hits at most once.
 */
#include "doubles/faulty_dos_host.h"

#include <algorithm>
#include <stdexcept>

namespace tovrin {

// A name's position is its slot in primitiveCalls_, which takes its size from this list. Being a
// function-local static, the list is built on first use, in time for that member's initializer.
const std::vector<std::string>& FaultyDosHost::Primitives() {
  static const std::vector<std::string> names = {
      "ReadDrives",         "FindStart",          "OpenRoot",        "OpenFolder",
      "FolderIdentity",     "OpenListing",        "NextEntry",       "Inspect",
      "DeleteInspected",    "OpenFileForReading", "CreateEmptyFile", "ReadFile",
      "FileLength",         "FileIdentity",       "FolderPath",      "CheckDeletion",
      "CheckFolderDeletion"};
  return names;
}

// Counts from the first recorded call, not from the moment of planning, so an n that has already
// gone by never hits.
void FaultyDosHost::FailCall(int n, HostError error) {
  if (n < 1) throw std::invalid_argument("calls are counted from 1");
  plans_.push_back(Plan{"", n, error});
}

// The name is checked here because a misspelt one would otherwise sit in the plans without ever
// matching, and the test would pass or fail for the wrong reason.
void FaultyDosHost::FailPrimitive(const std::string& primitive, int n, HostError error) {
  const auto& names = Primitives();
  if (std::find(names.begin(), names.end(), primitive) == names.end()) {
    throw std::invalid_argument("no such primitive: " + primitive);
  }
  if (n < 1) throw std::invalid_argument("calls are counted from 1");
  plans_.push_back(Plan{primitive, n, error});
}

// The name must be one listed in Primitives: for any other, find gives the end position and the
// index falls just past the last counter.
std::optional<HostError> FaultyDosHost::Planned(const char* primitive) {
  const auto& names = Primitives();
  const std::size_t index =
      static_cast<std::size_t>(std::find(names.begin(), names.end(), primitive) - names.begin());
  const int nthOfPrimitive = ++primitiveCalls_[index];
  calls.push_back(primitive);
  // The overall number is the size of calls, this call included. After FindStart and OpenRoot, a
  // first OpenFolder has nth = 3 and nthOfPrimitive = 1, so FailCall(3, ...) and
  // FailPrimitive("OpenFolder", 1, ...) both aim at it; the plan added first gives the error, and
  // injected goes up by one.
  const int nth = static_cast<int>(calls.size());
  for (const Plan& plan : plans_) {
    const bool hit = plan.primitive.empty()
                         ? plan.n == nth
                         : plan.primitive == primitive && plan.n == nthOfPrimitive;
    if (hit) {
      ++injected;
      return plan.error;
    }
  }
  return std::nullopt;
}

bool FaultyDosHost::ReadDrives(std::array<HostDrive, 26>& drives, std::string& why) {
  // The result is a bool, so the planned error only triggers the failure and its value is dropped;
  // the caller learns the reason from why, and drives keeps its contents.
  if (Planned("ReadDrives")) {
    why = "injected failure: ReadDrives";
    return false;
  }
  return ForwardingDosHost::ReadDrives(drives, why);
}

bool FaultyDosHost::FindStart(HostStart& start, std::string& why) {
  if (Planned("FindStart")) {
    why = "injected failure: FindStart";
    return false;
  }
  return ForwardingDosHost::FindStart(start, why);
}

HostError FaultyDosHost::OpenRoot(char letter, std::unique_ptr<HostFolder>& root) {
  // The test is whether a plan matched, not what the error's value is, so whichever HostError was
  // planned is returned as it stands. The output parameters keep what the caller put in them, here
  // and in the similar overrides below.
  if (const auto error = Planned("OpenRoot")) return *error;
  return ForwardingDosHost::OpenRoot(letter, root);
}

HostError FaultyDosHost::OpenFolder(HostFolder& base, const std::vector<Text>& names,
                                    std::unique_ptr<HostFolder>& folder,
                                    std::vector<Text>& ownNames) {
  if (const auto error = Planned("OpenFolder")) return *error;
  return ForwardingDosHost::OpenFolder(base, names, folder, ownNames);
}

HostError FaultyDosHost::FolderIdentity(HostFolder& folder, HostIdentity& identity) {
  if (const auto error = Planned("FolderIdentity")) return *error;
  return ForwardingDosHost::FolderIdentity(folder, identity);
}

HostError FaultyDosHost::FolderPath(HostFolder& folder, std::string& path) {
  if (const auto error = Planned("FolderPath")) return *error;
  return ForwardingDosHost::FolderPath(folder, path);
}

HostError FaultyDosHost::OpenListing(HostFolder& folder, std::unique_ptr<HostListing>& listing) {
  if (const auto error = Planned("OpenListing")) return *error;
  return ForwardingDosHost::OpenListing(folder, listing);
}

HostError FaultyDosHost::NextEntry(HostListing& listing, HostEntry& entry, bool& atEnd) {
  // The target is not asked, so its listing does not advance: a later call that is forwarded gets
  // the entry this one would have given.
  if (const auto error = Planned("NextEntry")) return *error;
  return ForwardingDosHost::NextEntry(listing, entry, atEnd);
}

void FaultyDosHost::Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
                            InspectFor purpose, HostFacts& facts) {
  if (const auto error = Planned("Inspect")) {
    // The entry itself is left alone, and nothing is held for deletion: a later
    // DeleteInspected goes to whatever the inner host held before, which the rules never ask.
    facts = HostFacts{};
    facts.what = HostFacts::What::kUnknown;
    facts.error = *error;
    return;
  }
  ForwardingDosHost::Inspect(folder, name, listed, purpose, facts);
}

HostError FaultyDosHost::DeleteInspected() {
  if (const auto error = Planned("DeleteInspected")) return *error;
  return ForwardingDosHost::DeleteInspected();
}

HostDeletionCheck FaultyDosHost::CheckDeletion(HostFolder& folder, bool held) {
  // The answer has no room for an error code, so any planned HostError comes out as kUnknown.
  if (Planned("CheckDeletion")) return HostDeletionCheck::kUnknown;
  return ForwardingDosHost::CheckDeletion(folder, held);
}

HostDeletionCheck FaultyDosHost::CheckFolderDeletion(HostFolder& folder) {
  if (Planned("CheckFolderDeletion")) return HostDeletionCheck::kUnknown;
  return ForwardingDosHost::CheckFolderDeletion(folder);
}

HostError FaultyDosHost::OpenFileForReading(HostFolder& folder, std::string_view name,
                                            std::unique_ptr<HostFile>& file) {
  if (const auto error = Planned("OpenFileForReading")) return *error;
  return ForwardingDosHost::OpenFileForReading(folder, name, file);
}

HostError FaultyDosHost::CreateEmptyFile(HostFolder& folder, std::string_view name,
                                         std::unique_ptr<HostFile>& file) {
  if (const auto error = Planned("CreateEmptyFile")) return *error;
  return ForwardingDosHost::CreateEmptyFile(folder, name, file);
}

HostError FaultyDosHost::ReadFile(HostFile& file, char* buffer, std::size_t size,
                                  std::size_t& got) {
  // Neither buffer nor got is written, so got may still hold the count of an earlier read; the
  // returned error has to be checked first.
  if (const auto error = Planned("ReadFile")) return *error;
  return ForwardingDosHost::ReadFile(file, buffer, size, got);
}

HostError FaultyDosHost::FileLength(HostFile& file, std::uint64_t& length) {
  if (const auto error = Planned("FileLength")) return *error;
  return ForwardingDosHost::FileLength(file, length);
}

HostError FaultyDosHost::FileIdentity(HostFile& file, HostIdentity& identity) {
  if (const auto error = Planned("FileIdentity")) return *error;
  return ForwardingDosHost::FileIdentity(file, identity);
}

}  // namespace tovrin
