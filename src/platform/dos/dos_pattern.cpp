#include "platform/dos/dos_pattern.h"

namespace tovrin {

bool MatchesDosPattern(const Text& pattern, const Text& name) {
  // Greedy matching with one backtrack point: the last "*" seen and the name position it was
  // tried at. A later mismatch lets that "*" take one more character; earlier stars never need
  // to be revisited, so the work is at most pattern length times name length.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = Text::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != Text::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasWildcard(const Text& pattern) { return pattern.find_first_of("*?") != Text::npos; }

}  // namespace tovrin
