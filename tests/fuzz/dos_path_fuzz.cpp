// The DOS path resolver over arbitrary texts, from current directories made of names it
// accepts: every result stays on a drive, names no "." or "..", holds no separator, wildcard,
// colon or NUL, and resolving the written result again gives the result itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos_path.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

bool GoodName(const Text& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/*?:\0", 6)) == Text::npos;
}

void CheckResult(const DosPath& path) {
  if (path.drive < 'A' || path.drive > 'Z') std::abort();
  for (const Text& name : path.names) {
    if (!GoodName(name)) std::abort();
  }
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);
  const char currentDrive = static_cast<char>('A' + in.ConsumeIntegralInRange<int>(0, 25));
  CurrentDirectories current;
  const int levels = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < levels; ++i) {
    const auto drive = in.ConsumeIntegralInRange<std::size_t>(0, 25);
    Text name = in.ConsumeRandomLengthString(12);
    // Only names the resolver itself accepts make a current directory.
    try {
      const DosPath one = ResolveDosPath(name, 'C', CurrentDirectories{});
      if (one.names.size() == 1 && one.names[0] == name) current[drive].push_back(name);
    } catch (const Failure&) {
    }
  }
  for (const auto& names : current) {
    for (const Text& name : names) {
      if (!GoodName(name)) std::abort();
    }
  }
  const Text path = in.ConsumeRemainingBytesAsString();

  DosPath resolved;
  try {
    resolved = ResolveDosPath(path, currentDrive, current);
  } catch (const Failure& failure) {
    if (failure.code != FailureCode::kPathNotFound && failure.code != FailureCode::kInvalidDrive) {
      std::abort();
    }
    return 0;
  }
  CheckResult(resolved);
  // A path without a drive is on the current drive.
  if (!(path.size() >= 2 && path[1] == ':') && resolved.drive != currentDrive) std::abort();
  const Text written = FormatDosPath(resolved);
  if (written.size() < 3 || written[0] != resolved.drive || written.substr(1, 2) != ":\\") {
    std::abort();
  }
  // The written form is a full path: it resolves to itself from anywhere.
  for (const char from : {currentDrive, static_cast<char>(currentDrive == 'Z' ? 'A' : 'Z')}) {
    DosPath again;
    try {
      again = ResolveDosPath(written, from, current);
    } catch (const Failure&) {
      std::abort();
    }
    if (again != resolved || FormatDosPath(again) != written) std::abort();
  }
  return 0;
}
