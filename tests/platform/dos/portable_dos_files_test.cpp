// The portable rules over a host whose answers a test sets, where the in-memory host alone
// cannot give them.
#include "platform/dos/portable_dos_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "doubles/memory_dos_host.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

// The in-memory host, with a hook that may change what Inspect found.
class HookedHost : public MemoryDosHost {
 public:
  std::function<void(std::string_view name, InspectFor purpose, HostFacts& facts)> afterInspect;

  void Inspect(HostFolder& folder, std::string_view name, const HostEntry* listed,
               InspectFor purpose, HostFacts& facts) override {
    MemoryDosHost::Inspect(folder, name, listed, purpose, facts);
    if (afterInspect) afterInspect(name, purpose, facts);
  }
};

std::optional<FailureCode> CodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return std::nullopt;
}

// An attribute read that says "no such file" is looked into: a file that is truly gone by
// then is not found; one still there is found and kept.
TEST(PortableDosFilesTest, AnAttributeReadSayingGoneIsLookedIntoOnce) {
  for (const bool goneByThen : {true, false}) {
    SCOPED_TRACE(goneByThen ? "gone by then" : "still there");
    HookedHost host;
    host.NewEntry(DosPath{'C', {}}, "A.MSG", false, MemoryFile{"message", 0});
    int lookups = 0;
    host.afterInspect = [&](std::string_view, InspectFor purpose, HostFacts& facts) {
      if (purpose == InspectFor::kLookup) {
        ++lookups;
        if (goneByThen) facts = HostFacts{};
        return;
      }
      facts.attributes = HostFacts::Attributes::kUnreadable;
      facts.error = HostError::kNotFound;
    };
    PortableDosFiles files(host);
    files.Start();
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), goneByThen ? "" : "A.MSG");
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }),
              goneByThen ? FailureCode::kFileNotFound : FailureCode::kAccessDenied);
    EXPECT_EQ(lookups, 2);  // once for each of the two operations
    EXPECT_EQ(host.FindExact(DosPath{'C', {}}, "A.MSG") != nullptr, true);
  }
}

}  // namespace
}  // namespace tovrin
