// The DOS pattern matcher against a plain recursive matcher, on short arbitrary patterns and
// names (the recursive one takes exponential time, so both are kept short).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos_pattern.h"

namespace tovrin {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "*" tries every length from none to the rest of the name; "?" takes any one character;
// every other character takes itself, ASCII letters without regard to case.
bool Plain(const char* pattern, const char* patternEnd, const char* name, const char* nameEnd) {
  if (pattern == patternEnd) return name == nameEnd;
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (Plain(pattern + 1, patternEnd, rest, nameEnd)) return true;
      if (rest == nameEnd) return false;
    }
  }
  if (name == nameEnd) return false;
  if (*pattern != '?' && Lower(*pattern) != Lower(*name)) return false;
  return Plain(pattern + 1, patternEnd, name + 1, nameEnd);
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);
  const Text pattern = in.ConsumeRandomLengthString(14);
  const Text name = in.ConsumeRandomLengthString(14);
  const bool plain = Plain(pattern.data(), pattern.data() + pattern.size(), name.data(),
                           name.data() + name.size());
  if (MatchesDosPattern(pattern, name) != plain) std::abort();
  if (HasWildcard(pattern) != (pattern.find_first_of("*?") != Text::npos)) std::abort();
  // Every name matches itself as a pattern ("*" and "?" included).
  if (!MatchesDosPattern(name, name)) std::abort();
  return 0;
}
