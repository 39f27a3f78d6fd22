/*
 * Turns a DOS path into a drive and a list of names, and back into text, by work on the characters
 * alone, so a resolved path may lead to nothing that exists. ResolveDosPath settles the drive
 * before it picks the starting names, because a relative path starts from that drive's own
 * directory. The current directories are only read, so a refused path leaves them as they were.
 */
#include "platform/dos/dos_path.h"

#include "platform/failure.h"

namespace tovrin {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[noreturn]] void Refuse(FailureCode code, const char* why) { throw Failure{code, why}; }

}  // namespace

char DriveLetter(char c) {
  const char upper = UpperAscii(c);
  return upper >= 'A' && upper <= 'Z' ? upper : 0;
}

bool SameNameIgnoringCase(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

DosPath ResolveDosPath(const Text& path, char currentDrive, const CurrentDirectories& current) {
  if (path.empty()) Refuse(FailureCode::kPathNotFound, "empty path");
  // A list line is taken byte for byte: refuse what DOS would refuse before anything is looked
  // at, and never let a NUL cut the path short on its way to the host.
  if (path.find_first_of(std::string("*?\0", 3)) != Text::npos) {
    Refuse(FailureCode::kPathNotFound, "wildcard or NUL in path");
  }

  std::size_t start = 0;
  // May be 0 without failing yet: a path with its own letter replaces it.
  char drive = DriveLetter(currentDrive);
  if (path.size() >= 2 && path[1] == ':') {
    drive = DriveLetter(path[0]);
    if (drive == 0) Refuse(FailureCode::kInvalidDrive, "no drive letter before the colon");
    start = 2;
  }
  if (drive == 0) Refuse(FailureCode::kInvalidDrive, "no current drive");
  // Searching from start skips the drive's own colon: "C:A" passes, "C:A:B" and "AB:C" do not.
  if (path.find(':', start) != Text::npos) {
    Refuse(FailureCode::kPathNotFound, "colon inside path");
  }

  DosPath result;
  result.drive = drive;
  if (start < path.size() && IsSeparator(path[start])) {
    // From the root of the drive.
  } else {
    // A copy, for ".." to shorten: with D: in \MAIL, "D:IN" gives MAIL, IN and "D:" gives MAIL.
    result.names = current[static_cast<std::size_t>(drive - 'A')];
  }

  std::size_t pos = start;
  while (pos < path.size()) {
    while (pos < path.size() && IsSeparator(path[pos])) ++pos;
    std::size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Only separators were left, as after "A\".
    if (end == pos) break;
    Text name = path.substr(pos, end - pos);
    pos = end;
    if (name == ".") continue;
    if (name == "..") {
      // pop_back on an empty vector is undefined, so this test must come first.
      if (result.names.empty()) Refuse(FailureCode::kPathNotFound, "\"..\" above the root");
      result.names.pop_back();
      continue;
    }
    result.names.push_back(std::move(name));
  }
  return result;
}

Text FormatDosPath(const DosPath& path) {
  Text text;
  text += path.drive;
  text += ":\\";
  for (std::size_t i = 0; i < path.names.size(); ++i) {
    if (i != 0) text += '\\';
    text += path.names[i];
  }
  return text;
}

}  // namespace tovrin
