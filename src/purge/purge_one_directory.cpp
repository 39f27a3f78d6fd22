#include "purge/purge_one_directory.h"

#include <cmath>

#include "driver/error_trap.h"
#include "platform/dos/dos_path.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True when the list line is its first word and nothing more, so that a "\" the reader removed
// from the end of the line was the end of that word.
bool WordEndsLine(const Program& p) {
  const std::size_t start = p.listLine.find_first_not_of(' ');
  return start != Text::npos && p.listLine.size() - start == p.targetDir.size();
}

// The directory the entry names, as a full path, for an entry that names one. A drive root
// ("C:\") reaches here as "C:" with its backslash removed by the reader and becomes "C:\"
// again. Any other entry without drive, colon and separator is refused: "C:" by itself would be
// the drive's current directory, not a directory the user listed.
Text ListedDirectory(const Program& p) {
  const Text& entry = p.targetDir;
  const bool hasDrive = entry.size() >= 2 && DriveLetter(entry[0]) != 0 && entry[1] == ':';
  if (hasDrive && entry.size() > 2 && IsSeparator(entry[2])) return entry;
  if (hasDrive && entry.size() == 2 && p.listLineLostBackslash && WordEndsLine(p)) {
    return entry + "\\";
  }
  throw Failure{FailureCode::kPathNotFound, "not a full path",
                "not a full path (a drive letter, a colon, a backslash and the folders)"};
}

// Makes the listed directory current, selecting its drive first when it is not the current
// drive. After a good return home that is the home drive; after a failed one it is still the
// other drive, and the line must not be searched in that drive's current directory.
void EnterListedDirectory(Program& p) {
  const Text directory = ListedDirectory(p);
  if (p.targetDrive != p.sys.files.CurrentDirectory().substr(0, 1)) {
    p.sys.files.SelectDrive(p.targetDrive);
  }
  p.sys.files.ChangeDirectory(directory);
}

std::int16_t RandomNumber(Program& p, int range) {
  return static_cast<std::int16_t>(1 + std::floor(range * RandomFraction(p.sys)));
}

void ShowNoMessages(Program& p) {
  SetTextColour(p.sys, 10);
  PrintText(p.sys, "No *.MSG files to Krop in ");
  PrintText(p.sys, p.listLine);
  NewLine(p.sys);
  p.observer->FilesMet();
  Pause(p.sys, 0.2);
}

void DeleteMessages(Program& p) {
  p.purgeColour = RandomNumber(p, 15);
  SetTextColour(p.sys, p.purgeColour);
  PrintText(p.sys, "Kropping *.MSG files in ");
  PrintText(p.sys, p.listLine);
  NewLine(p.sys);
  p.noteNumber = RandomNumber(p, 84);
  if (p.soundEnabled != 0) PlayNote(p.sys, p.noteNumber);
  p.observer->DeletionBegins();
  Attempt(p, [&] { p.sys.files.DeleteMatchingFiles(kMessagePattern); });
  p.observer->FilesMet();
  Pause(p.sys, 0.2);
}

void ReturnHome(Program& p) {
  if (p.targetDrive != p.homeDrive) Attempt(p, [&] { p.sys.files.SelectDrive(p.homeDrive); });
  Attempt(p, [&] { p.sys.files.ChangeDirectory(p.homeDir); });
}

}  // namespace

void PurgeOneDirectory(Program& p) {
  p.targetDir = p.wordList[0];
  p.targetDrive = Text(1, p.targetDir.empty() ? '\0' : UpperAscii(p.targetDir[0]));
  // A directory whose entries cannot be read is reported like one that cannot be entered:
  // nothing is shown for it as found or as missing, and nothing is deleted.
  Text firstMessage;
  if (Attempt(p,
              [&] {
                EnterListedDirectory(p);
                p.observer->DirectoryEntered();
              }) &&
      Attempt(p, [&] { firstMessage = p.sys.files.FirstMatchingFile(kMessagePattern); })) {
    if (firstMessage.empty()) {
      ShowNoMessages(p);
    } else {
      DeleteMessages(p);
    }
  }
  ReturnHome(p);
  for (Text& word : p.wordList) word.clear();
}

}  // namespace tovrin
