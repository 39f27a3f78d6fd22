// Every file-system call of a whole run made to fail in turn, with every failure the program
// knows, over a tree with several listed directories: after each run the failure has given the
// reports the rules give for it and no more, only the message files of listed directories that
// the run reached are gone, the list is intact, and the home drive and directory were current
// again after every line whose way home did not fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driver/preview.h"
#include "platform/dos/dos_attributes.h"
#include "platform/failure.h"
#include "platform/sound/silent_speaker.h"
#include "support/fault_rig.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;
using Outcome = FaultyDosFiles::Outcome;
using Inventory = std::map<Text, Text>;  // every file's full path and contents

constexpr char kHome[] = "C:\\BBS";
constexpr char kListPath[] = "C:\\BBS\\TOVRIN.BBS";
const Text kList =
    ";areas\r\nD:\\NET\r\n\r\nD:\\LOCAL\r\nD:\\GONE\r\nC:\\AREA\\\r\nD:\\EMPTY OLD\r\n";
const std::vector<Text> kDirectories = {"C:\\",    "C:\\BBS",      "C:\\AREA",  "D:\\",
                                        "D:\\NET", "D:\\NET\\SUB", "D:\\LOCAL", "D:\\EMPTY"};

// The list lines that name a directory, as the program shows them, with the directory.
struct Line {
  Text shown;
  Text directory;  // empty for one that does not exist
  int number;      // its place in the file, from 1
};
const std::vector<Line> kLines = {{"D:\\NET", "D:\\NET", 2},
                                  {"D:\\LOCAL", "D:\\LOCAL", 4},
                                  {"D:\\GONE", "", 5},
                                  {"C:\\AREA", "C:\\AREA", 6},
                                  {"D:\\EMPTY OLD", "D:\\EMPTY", 7}};

// Message files, hidden, system and read-only ones, files outside every listed directory
// (the home directory's own, a subdirectory's, a drive root's), a missing directory, a
// directory without messages on the second drive, and one on the home drive.
void BuildTree(MemoryDosFiles& memory) {
  memory.AddDrive('D');
  for (const Text& directory : kDirectories) {
    if (directory.size() > 3) memory.AddDirectory(directory);
  }
  memory.AddFile(kListPath, kList);
  memory.AddFile("C:\\BBS\\HOME.MSG", "home");
  memory.AddFile("C:\\AREA\\X.MSG", "x");
  memory.AddFile("C:\\AREA\\.DOT.MSG", "dot");
  memory.AddFile("C:\\AREA\\KEEP.TXT", "text");
  memory.AddFile("D:\\ROOT.MSG", "root");
  memory.AddFile("D:\\NET\\1.MSG", "1");
  memory.AddFile("D:\\NET\\2.msg", "2");
  memory.AddFile("D:\\NET\\H.MSG", "hidden", DosAttributes::kHidden);
  memory.AddFile("D:\\NET\\S.MSG", "system", DosAttributes::kSystem);
  memory.AddFile("D:\\NET\\SUB\\DEEP.MSG", "deep");
  memory.AddFile("D:\\LOCAL\\A.MSG", "a");
  memory.AddFile("D:\\LOCAL\\R.MSG", "read-only", DosAttributes::kReadOnly);
  memory.AddFile("D:\\LOCAL\\Z.MSG", "z");
  memory.AddFile("D:\\EMPTY\\NOTE.TXT", "note");
}

Inventory Files(const MemoryDosFiles& memory) {
  Inventory files;
  for (const Text& directory : kDirectories) {
    for (const Text& name : memory.FileNames(directory)) {
      const Text path = directory.size() == 3 ? directory + name : directory + "\\" + name;
      files[path] = memory.Contents(path);
    }
  }
  return files;
}

Inventory FilesIn(const Inventory& all, const Text& directory) {
  Inventory in;
  for (const auto& [path, contents] : all) {
    if (path.substr(0, path.rfind('\\')) == directory) in[path] = contents;
  }
  return in;
}

Text Shown(Text line) {
  if (!line.empty() && line.back() == '\\') line.pop_back();
  return line;
}

// What the screen says for each line: the lines named by trap reports, and the progress lines.
struct Screen {
  std::vector<Text> reports;
  std::vector<Text> progress;  // kNone or kKropping followed by the line
  Text last;                   // the last text shown
};

Screen Read(const RecordingConsole& console) {
  Screen screen;
  const std::string suffix = " doesn't appear to be a valid directory.";
  Text previous;
  for (const std::string& entry : console.log) {
    if (entry.rfind("PrintText ", 0) != 0) continue;
    const Text text = entry.substr(10);
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      screen.reports.push_back(text.substr(0, text.size() - suffix.size()));
    }
    if (previous == kNone || previous == kKropping) screen.progress.push_back(previous + text);
    previous = text;
    screen.last = text;
  }
  return screen;
}

// One run over the tree, with the n-th fallible call failing (none for 0) and whatever plan
// makes fail, checking on the way
// that the home drive and directory are current whenever the end of the list is tested.
struct OneRun {
  explicit OneRun(int n, FailureCode code, const std::function<void(FaultRig&)>& plan = {}) {
    BuildTree(rig.memory);
    rig.clock.sinceMidnight = std::chrono::hours(7);
    if (n > 0) rig.files.FailCall(n, code);
    if (plan) plan(rig);
    rig.files.afterCall = [this](const FaultyDosFiles::Call& call) {
      const bool wayHome = call.text == "SelectDrive(C)" || call.text == "ChangeDirectory(C:\\BBS)";
      if (wayHome && call.outcome == Outcome::kInjected) homeLost = true;
      if (call.text == "ChangeDirectory(C:\\BBS)" && call.outcome == Outcome::kDone) {
        homeLost = rig.memory.CurrentDrive() != 'C';
      }
      if (call.operation == "AtEndOfText" && !homeLost) {
        EXPECT_EQ(rig.memory.CurrentDrive(), 'C') << "after " << call.lastLineRead;
        EXPECT_EQ(rig.memory.CurrentDirectoryOf('C'), kHome) << "after " << call.lastLineRead;
      }
    };
    rig.RunTovrin({"s"});
  }

  FaultRig rig;
  bool homeLost = false;
};

// The clean run: what each line gives when nothing is made to fail.
struct Clean {
  Clean() : run(0, FailureCode::kGeneralFailure) {
    final = Files(run.rig.memory);
    screen = Read(run.rig.console);
  }
  int Reports(const Text& line) const {
    return static_cast<int>(std::count(screen.reports.begin(), screen.reports.end(), line));
  }
  std::vector<Text> Progress(const Text& line) const {
    std::vector<Text> out;
    for (const Text& p : screen.progress) {
      if (p == kNone + line || p == kKropping + line) out.push_back(p);
    }
    return out;
  }

  OneRun run;
  Inventory initial = [] {
    MemoryDosFiles memory;
    BuildTree(memory);
    return Files(memory);
  }();
  Inventory final;
  Screen screen;
};

// Every failure the program knows, by the name the tests print.
struct Kind {
  const char* name;
  FailureCode code;
};
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

const Kind kKinds[] = {{"FileNotFound", FailureCode::kFileNotFound},
                       {"PathNotFound", FailureCode::kPathNotFound},
                       {"AccessDenied", FailureCode::kAccessDenied},
                       {"FileNotOpen", FailureCode::kFileNotOpen},
                       {"InvalidDrive", FailureCode::kInvalidDrive},
                       {"DriveNotReady", FailureCode::kDriveNotReady},
                       {"ReadFault", FailureCode::kReadFault},
                       {"GeneralFailure", FailureCode::kGeneralFailure},
                       {"LineTooLong", FailureCode::kLineTooLong},
                       {"BrokenInstallation", FailureCode::kBrokenInstallation}};

class FaultInjectionTest : public ::testing::TestWithParam<Kind> {};

TEST(FaultInjectionCleanRun, ReachesEveryLineAndEveryKindOfCall) {
  const Clean clean;
  EXPECT_EQ(clean.screen.reports, (std::vector<Text>{"D:\\LOCAL", "D:\\GONE"}));
  EXPECT_EQ(clean.screen.last, kNotice);
  EXPECT_FALSE(clean.final.count("D:\\NET\\1.MSG"));
  EXPECT_FALSE(clean.final.count("C:\\AREA\\X.MSG"));
  std::map<std::string, int> fallible;
  for (const auto& call : clean.run.rig.files.calls) {
    if (call.mayFail) ++fallible[call.operation];
  }
  for (const std::string& operation : FaultyDosFiles::FallibleOperations()) {
    EXPECT_GT(fallible[operation], 0) << operation;
  }
}

TEST_P(FaultInjectionTest, EveryCallFailingInTurnKeepsTheRules) {
  const FailureCode code = GetParam().code;
  const Clean clean;
  const int calls = clean.run.rig.files.fallibleCalls;
  ASSERT_GT(calls, 30);

  for (int n = 1; n <= calls; ++n) {
    const FaultyDosFiles::Call* failing = nullptr;
    int linesRead = 0;  // before the failing call
    for (const auto& call : clean.run.rig.files.calls) {
      if (call.fallibleNumber == n) {
        failing = &call;
        break;
      }
      if (call.operation == "ReadTextLine") ++linesRead;
    }
    ASSERT_NE(failing, nullptr);
    SCOPED_TRACE("call " + std::to_string(n) + ": " + failing->text + " after line \"" +
                 failing->lastLineRead + "\"");
    OneRun run(n, code);
    const FaultRig& rig = run.rig;
    const Screen screen = Read(rig.console);
    const Inventory after = Files(rig.memory);

    // The run ended the one way, and the list is intact.
    EXPECT_EQ(rig.console.closeCount, 1);
    EXPECT_TRUE(rig.speaker.closed);
    EXPECT_FALSE(rig.memory.FileIsOpen());
    ASSERT_TRUE(rig.memory.Exists(kListPath));
    EXPECT_EQ(rig.memory.Contents(kListPath), kList);

    const std::string& op = failing->operation;
    const Text line = Shown(failing->lastLineRead);
    std::vector<Text> reports;
    std::vector<Text> progress;
    Inventory expected = clean.initial;
    Text last = kNotice;

    if (op == "Start") {
      last = "Error " + std::to_string(static_cast<int>(code)) + " injected failure: Start";
      EXPECT_EQ(rig.console.Row(1), "");
    } else if (op == "OpenOrCreateFile") {
      // The chain of the list check: what follows a list that cannot be opened fails too, and
      // the run ends with the lines of a missing list.
      reports.assign(3, "");
      last = kCorrect;
      EXPECT_EQ(screen.progress.size(), 0u);
    } else if (op == "FileLength") {
      // A list that was opened but not measured is there: one report, then the run as clean.
      reports = {""};
      reports.insert(reports.end(), clean.screen.reports.begin(), clean.screen.reports.end());
      progress = clean.screen.progress;
      expected = clean.final;
    } else if (op == "OpenTextFile") {
      reports = {""};
    } else {
      // A failure while reading the list ends the reading after the lines read before it; one
      // inside a line's purge leaves every other line as in the clean run.
      const bool reading = op == "AtEndOfText" || op == "ReadTextLine";
      const bool wayHome =
          failing->text == "SelectDrive(C)" || failing->text == "ChangeDirectory(C:\\BBS)";
      for (const Line& l : kLines) {
        const bool failingLine = !reading && l.shown == line;
        if (reading && l.number > linesRead) break;
        if (failingLine && !wayHome) {
          reports.push_back(l.shown);  // entering or deleting failed: one report, no deletion
          if (op == "DeleteMatchingFiles") {
            const auto shown = clean.Progress(l.shown);
            progress.insert(progress.end(), shown.begin(), shown.end());
          }
        } else {
          reports.insert(reports.end(), clean.Reports(l.shown), l.shown);
          if (failingLine) reports.push_back(l.shown);  // the way home failed as well
          const auto shown = clean.Progress(l.shown);
          progress.insert(progress.end(), shown.begin(), shown.end());
          if (!l.directory.empty()) {
            for (const auto& [path, contents] : FilesIn(clean.initial, l.directory)) {
              if (!clean.final.count(path)) expected.erase(path);
            }
          }
        }
      }
      if (reading) reports.push_back(line);
    }

    EXPECT_EQ(screen.reports, reports);
    EXPECT_EQ(screen.last, last);
    if (op != "OpenOrCreateFile" && op != "Start") {
      EXPECT_EQ(screen.progress, progress);
    }
    EXPECT_EQ(after, expected);
    // Said once more, plainly: what is gone was an ordinary message file of a listed directory.
    for (const auto& [path, contents] : clean.initial) {
      if (after.count(path)) continue;
      EXPECT_TRUE(clean.final.count(path) == 0) << path << " deleted";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFailure, FaultInjectionTest, ::testing::ValuesIn(kKinds),
                         [](const auto& row) { return std::string(row.param.name); });

// Every primitive call of the host under the program's rules made to fail in turn, with each
// kind of refusal a host gives: whatever the rules make of it, the run ends the one way, the
// list is intact, nothing is deleted that the clean run keeps, every failure that reaches the
// program is reported, and the home is current again after every line whose way home did not
// fail.
TEST(FaultInjectionAtThePrimitives, EveryPrimitiveFailingInTurnKeepsTheInvariants) {
  const Clean clean;
  const int calls = static_cast<int>(clean.run.rig.host.calls.size());
  ASSERT_GT(calls, 50);
  std::map<std::string, int> reached;
  for (const std::string& primitive : clean.run.rig.host.calls) ++reached[primitive];
  for (const char* primitive :
       {"ReadDrives", "FindStart", "OpenRoot", "OpenFolder", "FolderIdentity", "OpenListing",
        "NextEntry", "Inspect", "DeleteInspected", "OpenFileForReading", "ReadFile", "FileLength",
        "FileIdentity"}) {
    EXPECT_GT(reached[primitive], 0) << primitive;
  }

  const HostError errors[] = {HostError::kNotFound, HostError::kNotAFolder, HostError::kDenied,
                              HostError::kInUse,    HostError::kNotReady,   HostError::kIo};
  for (const HostError error : errors) {
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE("primitive call " + std::to_string(n) + ": " +
                   clean.run.rig.host.calls[static_cast<std::size_t>(n - 1)] + ", error " +
                   std::to_string(static_cast<int>(error)));
      OneRun run(0, FailureCode::kGeneralFailure,
                 [&](FaultRig& rig) { rig.host.FailCall(n, error); });
      const FaultRig& rig = run.rig;
      EXPECT_EQ(rig.host.injected, 1);
      EXPECT_EQ(rig.console.closeCount, 1);
      EXPECT_TRUE(rig.speaker.closed);
      EXPECT_FALSE(rig.memory.FileIsOpen());
      ASSERT_TRUE(rig.memory.Exists(kListPath));
      EXPECT_EQ(rig.memory.Contents(kListPath), kList);

      const Inventory after = Files(rig.memory);
      for (const auto& [path, contents] : clean.initial) {
        if (!after.count(path)) {
          EXPECT_EQ(clean.final.count(path), 0u) << path << " deleted";
        } else {
          EXPECT_EQ(after.at(path), contents) << path;
        }
      }
      int failed = 0;
      bool startFailed = false;
      for (const auto& call : rig.files.calls) {
        if (call.outcome == Outcome::kDone) continue;
        if (call.operation == "Start") startFailed = true;
        ++failed;
      }
      const Screen screen = Read(rig.console);
      // A line is said to hold no message files only where the clean run says so too: never
      // on a guess.
      for (const Text& progress : screen.progress) {
        if (progress.rfind(kNone, 0) != 0) continue;
        EXPECT_NE(std::find(clean.screen.progress.begin(), clean.screen.progress.end(), progress),
                  clean.screen.progress.end())
            << progress;
      }
      if (startFailed) {
        EXPECT_EQ(screen.last.rfind("Error 200 ", 0), 0u) << screen.last;
        EXPECT_EQ(after, clean.initial);
      } else {
        EXPECT_GE(static_cast<int>(screen.reports.size()), failed);
      }
    }
  }
}

// A console that shows nothing (a closed pipe, a hung-up terminal).
class LostConsole : public Console {
 public:
  void SetTextColour(int) override {}
  void ClearScreen() override {}
  void PrintText(const Text&) override {}
  void NewLine() override {}
  void SetLinePriority(LinePriority) override {}
  void LogLine(const Text&, LinePriority) override {}
  bool WriteFailed() const override { return true; }
  void Flush() override {}
  void Close() override {}
};

TEST(LostConsoleAndSpeaker, LeaveTheDeletionsAndTheirOrderAsTheyWere) {
  const Clean clean;
  std::vector<std::string> cleanCalls;
  for (const auto& call : clean.run.rig.files.calls) cleanCalls.push_back(call.text);

  MemoryDosFiles memory;
  memory.AddDirectory(kHome);
  memory.SetCurrent(kHome);
  BuildTree(memory);
  FaultyDosFiles files(memory);
  LostConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  clock.sinceMidnight = std::chrono::hours(7);
  SilentSpeaker speaker;
  Services sys{console, keyboard, clock, speaker, files};
  Program program{sys};
  RunProgram(program, {"s"});

  std::vector<std::string> calls;
  for (const auto& call : files.calls) calls.push_back(call.text);
  EXPECT_EQ(calls, cleanCalls);
  EXPECT_EQ(Files(memory), clean.final);
  EXPECT_EQ(clock.pausesInTicks, clean.run.rig.clock.pausesInTicks);
  EXPECT_EQ(sys.random.state(), clean.run.rig.sys.random.state());
}

// ---- A preview, then a run, over the same tree ----
//
// The preview decides through the very rules a run uses, with the deletion withheld at one
// place. Over the tree above, with every failure the tests above inject, it shows what the run
// then does: the same files deleted, the same reports and progress lines, the same status, and
// the same calls of the file system; and it changes nothing. Left out, as a preview cannot meet
// them where a run does: a failing DeleteInspected (the deletion itself, which a preview never
// asks for), a failing NextEntry (a preview reads on after a stop, to name the files not
// reached, so the n-th read is another one), and CreateEmptyFile, CheckDeletion and FolderPath
// (one side only ever calls them).

// What a preview shows, file by file: the files it says a run deletes, by full path.
std::set<Text> PreviewedDeletions(const RecordingConsole& console) {
  std::set<Text> deleted;
  Text folder;
  for (const std::string& entry : console.log) {
    if (entry.rfind("PrintText ", 0) != 0) continue;
    const Text text = entry.substr(10);
    if (text.rfind("  folder: ", 0) == 0) {
      folder = text.substr(10);
      continue;
    }
    for (const FileVerdict verdict : {FileVerdict::kDeleted, FileVerdict::kDeletedUnlessRefused}) {
      const Text said = Text(": ") + Preview::VerdictText(verdict);
      if (text.rfind("  ", 0) == 0 && text.size() > said.size() + 2 && text.ends_with(said)) {
        const Text name = text.substr(2, text.size() - said.size() - 2);
        deleted.insert(folder.size() == 3 ? folder + name : folder + "\\" + name);
      }
    }
  }
  return deleted;
}

std::vector<std::string> CallTexts(const FaultyDosFiles& files) {
  std::vector<std::string> texts;
  for (const auto& call : files.calls) texts.push_back(call.text);
  return texts;
}

// A preview and a run, each over the tree built alike and under the same plan.
struct PreviewThenRun {
  explicit PreviewThenRun(const std::function<void(FaultRig&)>& plan) {
    for (FaultRig* rig : {&preview, &run}) {
      BuildTree(rig->memory);
      rig->clock.sinceMidnight = std::chrono::hours(7);
      if (plan) plan(*rig);
    }
    initial = Files(preview.memory);
    previewStatus = RunPreview(preview.program);
    run.program.exitStatusWanted = true;
    runStatus = RunProgram(run.program, {});
  }

  void ExpectAgreement() const {
    EXPECT_EQ(Files(preview.memory), initial) << "the preview changed the tree";
    EXPECT_FALSE(preview.memory.FileIsOpen());
    EXPECT_EQ(preview.host.calls.end(),
              std::find(preview.host.calls.begin(), preview.host.calls.end(), "DeleteInspected"));
    EXPECT_EQ(preview.host.calls.end(),
              std::find(preview.host.calls.begin(), preview.host.calls.end(), "CreateEmptyFile"));

    std::set<Text> deleted;
    const Inventory after = Files(run.memory);
    for (const auto& [path, contents] : initial) {
      if (!after.count(path)) deleted.insert(path);
    }
    EXPECT_EQ(PreviewedDeletions(preview.console), deleted);
    const Screen previewed = Read(preview.console);
    const Screen ran = Read(run.console);
    EXPECT_EQ(previewed.reports, ran.reports);
    EXPECT_EQ(previewed.progress, ran.progress);
    EXPECT_EQ(previewStatus, runStatus);
    EXPECT_EQ(CallTexts(preview.files), CallTexts(run.files));
  }

  FaultRig preview;
  FaultRig run;
  Inventory initial;
  int previewStatus = -1;
  int runStatus = -1;
};

TEST(PreviewAgreesWithTheRun, OverTheTreeAsItIs) {
  const PreviewThenRun both({});
  both.ExpectAgreement();
  EXPECT_EQ(
      PreviewedDeletions(both.preview.console),
      (std::set<Text>{"D:\\NET\\1.MSG", "D:\\NET\\2.msg", "D:\\LOCAL\\A.MSG", "C:\\AREA\\X.MSG"}));
  EXPECT_EQ(both.previewStatus, 1);
}

TEST(PreviewAgreesWithTheRun, WithEveryCallOfTheFileSystemFailingInTurn) {
  const Clean clean;
  const int calls = clean.run.rig.files.fallibleCalls;
  for (const Kind& kind : kKinds) {
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " at call " + std::to_string(n));
      const PreviewThenRun both([&](FaultRig& rig) { rig.files.FailCall(n, kind.code); });
      both.ExpectAgreement();
    }
  }
}

TEST(PreviewAgreesWithTheRun, WithEveryPrimitiveItAsksFailingInTurn) {
  const Clean clean;
  std::map<std::string, int> reached;
  for (const std::string& primitive : clean.run.rig.host.calls) ++reached[primitive];
  const HostError errors[] = {HostError::kNotFound, HostError::kDenied, HostError::kInUse,
                              HostError::kNotReady, HostError::kIo};
  for (const char* primitive :
       {"ReadDrives", "FindStart", "OpenRoot", "OpenFolder", "FolderIdentity", "OpenListing",
        "Inspect", "OpenFileForReading", "ReadFile", "FileLength", "FileIdentity"}) {
    ASSERT_GT(reached[primitive], 0) << primitive;
    for (const HostError error : errors) {
      for (int n = 1; n <= reached[primitive]; ++n) {
        SCOPED_TRACE(std::string(primitive) + " call " + std::to_string(n) + ", error " +
                     std::to_string(static_cast<int>(error)));
        const PreviewThenRun both(
            [&](FaultRig& rig) { rig.host.FailPrimitive(primitive, n, error); });
        both.ExpectAgreement();
      }
    }
  }
}

// What only a deletion shows: a write-protected drive, a folder the user may not write, an
// immutable file, a file in use. The preview asks for each without deleting, and stops where
// the run stops.
TEST(PreviewAgreesWithTheRun, WhereOnlyTheDeletionWouldBeRefused) {
  const std::vector<std::pair<const char*, std::function<void(FaultRig&)>>> refusals = {
      {"write-protected drive", [](FaultRig& rig) { rig.memory.SetWriteProtected('D'); }},
      {"folder not writable", [](FaultRig& rig) { rig.memory.SetWriteDenied("D:\\NET"); }},
      {"immutable file", [](FaultRig& rig) { rig.memory.SetImmutable("D:\\LOCAL\\A.MSG"); }},
      {"file in use", [](FaultRig& rig) { rig.memory.SetUndeletable("C:\\AREA\\X.MSG"); }},
  };
  for (const auto& [name, plan] : refusals) {
    SCOPED_TRACE(name);
    const PreviewThenRun both(plan);
    both.ExpectAgreement();
    EXPECT_EQ(both.previewStatus, 1);
  }
}

}  // namespace
}  // namespace tovrin
