#pragma once

#include <array>
#include <vector>

#include "platform/text.h"

namespace tovrin {

// A directory as DOS names it after "." and ".." are resolved: a drive and the names below its
// root. The names keep the case they were given in.
struct DosPath {
  char drive = 'C';  // 'A' to 'Z'
  std::vector<Text> names;

  bool operator==(const DosPath&) const = default;
};

// Index 0 to 25 for drives A to Z: each drive's current directory (names below its root).
using CurrentDirectories = std::array<std::vector<Text>, 26>;

// Resolves a DOS path: X:\A\B, \A\B, A\B, X:A and X:, with "\" and "/" both separating, empty
// names ignored, and "." and ".." resolved here, on the names, never by the host.
// Fails with a Failure (kPathNotFound) for an empty path, a path holding "*", "?", a NUL byte or
// a ":" that does not follow a drive letter, and for ".." above the root; kInvalidDrive for a
// colon after something other than a letter.
DosPath ResolveDosPath(const Text& path, char currentDrive, const CurrentDirectories& current);

// "C:\" for a root, "C:\A\B" below it. Names are written as they stand.
Text FormatDosPath(const DosPath& path);

// The drive letter of c upper-cased, or 0 when c is no ASCII letter.
char DriveLetter(char c);

// ASCII-only case-blind equality of two names.
bool SameNameIgnoringCase(const Text& a, const Text& b);

}  // namespace tovrin
