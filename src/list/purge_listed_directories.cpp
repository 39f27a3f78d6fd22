#include "list/purge_listed_directories.h"

#include "driver/error_trap.h"
#include "driver/run.h"
#include "list/split_words.h"
#include "purge/purge_one_directory.h"

namespace tovrin {
namespace {

// A fault in the list: two lines in light magenta, grey again, 2 s, and the run ends.
[[noreturn]] void ShowListFault(Program& p, const Text& problem, const Text& reason) {
  p.reported = true;
  SetTextColour(p.sys, 13);
  SetLinePriority(p.sys, LinePriority::kError);
  PrintText(p.sys, problem);
  NewLine(p.sys);
  PrintText(p.sys, "Please correct this problem and try again.");
  NewLine(p.sys);
  p.observer->ListFaultShown(reason);
  SetLinePriority(p.sys, LinePriority::kInfo);
  SetTextColour(p.sys, 7);
  Pause(p.sys, 2);
  EndRun(p);
}

// The presence check: opening creates a missing list file, which is then found empty and
// removed again, so a run without a list leaves nothing behind.
void CheckListFile(Program& p) {
  DosFileSystem& files = p.sys.files;
  const bool opened = Attempt(p, [&] { files.OpenOrCreateFile(kListFileName); });
  std::int32_t length = 0;
  const bool measured = Attempt(p, [&] { length = files.FileLength(); });
  files.CloseFile();
  // A list that was opened but could not be measured is there: it is read, never called
  // missing. Only a list that could not be opened at all goes on to the missing-list lines.
  if (length != 0 || (opened && !measured)) return;
  Attempt(p, [&] { files.DeleteMatchingFiles(kListFileName); });
  p.observer->FilesMet();
  Beep(p.sys);
  ShowListFault(p, "TOVRIN.BBS is not in the current directory!",
                Text("no ") + kListFileName + " in " + p.homeDir + ", where the run started");
}

}  // namespace

void PurgeListedDirectories(Program& p) {
  DosFileSystem& files = p.sys.files;
  p.homeDir = files.CurrentDirectory();
  p.homeDrive = p.homeDir.substr(0, 1);
  CheckListFile(p);

  // A list that cannot be opened or read is reported once; the reading then ends, so no line
  // is ever handed on twice.
  if (!Attempt(p, [&] { files.OpenTextFile(kListFileName); })) return;
  int lineNumber = 0;
  for (;;) {
    bool atEnd = true;
    if (!Attempt(p, [&] { atEnd = files.AtEndOfText(); }) || atEnd) break;
    Text line;
    if (!Attempt(p, [&] { line = files.ReadTextLine(); })) break;
    // A line feed that is not part of a CR LF: the list was written with other line ends, and
    // the lines the sysop sees are one line here.
    const bool lineFeed = line.find('\n') != Text::npos;
    if (lineFeed) p.listLineFeed = true;
    p.observer->LineRead(line, ++lineNumber, lineFeed);
    p.listLine = std::move(line);
    p.listLineLostBackslash = false;
    if (p.listLine.empty() || p.listLine.front() == ';') continue;
    if (p.listLine.back() == '\\') {
      p.listLine.pop_back();
      p.listLineLostBackslash = true;
    }
    const std::int16_t maxWords = 1;
    SplitWords(p.listLine, p.wordList, maxWords, p.wordCount, " ");
    if (p.wordCount != 1) {
      ShowListFault(p, "Your TOVRIN.BBS must have only the name of the directory on each line.",
                    "line " + std::to_string(lineNumber) + " holds blanks and no word");
    }
    p.observer->WordsSplit();
    PurgeOneDirectory(p);
  }
  files.CloseFile();
}

}  // namespace tovrin
