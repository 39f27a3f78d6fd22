// The real program's output where it is no terminal: a log read line by line, and the journal,
// which files each line under its priority. On a terminal the screen's rules stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"
#include "support/screen_texts.h"

namespace tovrin::e2e {
namespace {

using namespace texts;

namespace fs = std::filesystem;

// Drive C in c/, the program started in c/BBS.
class LogRun : public FolderTest {
 protected:
  LogRun() : FolderTest("tovrin-log-e2e") {}

  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(Path("c/BBS"));
    options_.workDir = Path("c/BBS").string();
    options_.env = {{"TOVRIN_DRIVE_C", Path("c").string()}, {"TOVRIN_SPEAKER", "none"}};
  }

  // A 66-character path with a message, and a 75-character one that is missing: on the
  // screen both lines would wrap.
  std::string LongArea() const { return "C:\\" + std::string(63, 'A'); }
  std::string MissingArea() const { return "C:\\" + std::string(72, 'M'); }
  void WriteLongList() {
    Write("c/" + std::string(63, 'A') + "/1.MSG");
    Write("c/BBS/TOVRIN.BBS", LongArea() + "\r\n" + MissingArea() + "\r\n");
  }

  // The log of a run of the long list.
  std::string LongListLog() const {
    return kTitle + "\n\n" + kKropping + LongArea() + "\n" + Invalid(MissingArea()) + "\n" +
           kReport2 + "\n  reason: no such folder\n\n\n" + kThanks + "\n" + kNotice + "\n" +
           kLongListCounts + "\n";
  }

  const std::string kLongListCounts =
      "tovrin: 2 lines, 1 folder emptied, 1 file deleted, 0 kept, 0 left after a stop, 1 line "
      "reported";
  const std::string kNoCounts =
      "tovrin: 0 lines, 0 folders emptied, 0 files deleted, 0 kept, 0 left after a stop, ";
  RunOptions options_;
};

TEST_F(LogRun, EachLineOfTheProgramsIsOneLineOfTheLog) {
  WriteLongList();
  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.output, LongListLog());
  EXPECT_FALSE(Exists("c/" + std::string(63, 'A') + "/1.MSG"));
}

// The log is the same whatever holds it: a pipe, a file.
TEST_F(LogRun, APipeAndAFileGetTheSameLines) {
  WriteLongList();
  const RunResult piped = RunPiped(TOVRIN_BINARY, options_);
  Write("c/" + std::string(63, 'A') + "/1.MSG");
  RunOptions toFile = options_;
  toFile.args = {"-c", "exec \"$0\" > ../out.log", TOVRIN_BINARY};
  const RunResult filed = RunPiped("/bin/sh", toFile);
  ASSERT_TRUE(piped.exited && filed.exited);
  EXPECT_EQ(filed.exitCode, piped.exitCode);
  EXPECT_EQ(Read("c/out.log"), piped.output);
  EXPECT_EQ(piped.output, LongListLog());
}

TEST_F(LogRun, TheErrorLineEndsWithALineEndInALogButNotOnTheTerminal) {
  Write("c/BBS/TOVRIN.BBS", "C:\\BBS\r\n");
  options_.env["TOVRIN_DRIVE_D"] = "not/absolute";
  const RunResult piped = RunPiped(TOVRIN_BINARY, options_);
  EXPECT_EQ(piped.output, "\nError 200 TOVRIN_DRIVE_D is not an absolute path\n" + kNoCounts +
                              "0 lines reported\n");

  const RunResult terminal = RunOnTerminal(TOVRIN_BINARY, options_);
  EXPECT_TRUE(terminal.output.ends_with("Error 200 TOVRIN_DRIVE_D is not an absolute path\x1b[0m"))
      << terminal.output;
}

TEST_F(LogRun, TheJournalFilesEveryLineUnderItsPriority) {
  WriteLongList();
  options_.journalStream = true;
  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited);
  // The screen's empty lines are no entries of the journal.
  EXPECT_EQ(run.output, "<6>" + kTitle + "\n<6>" + kKropping + LongArea() + "\n<4>" +
                            Invalid(MissingArea()) + "\n<4>" + kReport2 +
                            "\n<4>  reason: no such folder\n<6>" + kThanks + "\n<6>" + kNotice +
                            "\n<4>" + kLongListCounts + "\n");

  // The list's faults are errors; a JOURNAL_STREAM that names another stream is no journal.
  fs::remove(Path("c/BBS/TOVRIN.BBS"));
  const RunResult missing = RunPiped(TOVRIN_BINARY, options_);
  const std::string reason = "  reason: no TOVRIN.BBS in C:\\BBS, where the run started\n";
  EXPECT_EQ(missing.output, "<6>" + kTitle +
                                "\n<3>TOVRIN.BBS is not in the current directory!\n"
                                "<3>Please correct this problem and try again.\n<3>" +
                                reason + "<4>" + kNoCounts + "1 line reported\n");
  options_.journalStream = false;
  options_.env["JOURNAL_STREAM"] = "1:1";
  const RunResult other = RunPiped(TOVRIN_BINARY, options_);
  EXPECT_EQ(other.output, kTitle +
                              "\n\nTOVRIN.BBS is not in the current directory!\n"
                              "Please correct this problem and try again.\n" +
                              reason + kNoCounts + "1 line reported\n");

  // Off the journal, the same entries for syslog when the setting asks for them.
  options_.env["TOVRIN_LOG_PRIORITIES"] = "1";
  EXPECT_EQ(RunPiped(TOVRIN_BINARY, options_).output, missing.output);
}

// A break ends the log with the line it stopped after: the last one finished. The break comes
// during the report's pause of line 2 and is acted on at line 3's text.
TEST_F(LogRun, ARunCutShortEndsWithTheLineItStoppedAfter) {
  struct Case {
    const char* name;
    bool ctrlC;
  };
  for (const Case& c : {Case{"SIGTERM", false}, Case{"SIGINT", true}}) {
    Write("c/A/1.MSG");
    Write("c/C/3.MSG");
    Write("c/BBS/TOVRIN.BBS", "C:\\A\r\nC:\\GONE\r\nC:\\C\r\n");
    RunOptions options = options_;
    options.env["TOVRIN_EXIT_STATUS"] = "1";
    const Moment during{Invalid("C:\\GONE"), std::chrono::milliseconds(100)};
    if (c.ctrlC) {
      options.ctrlC = during;
    } else {
      options.steps.push_back({during, [](RunControl& run) { run.Signal(SIGTERM); }});
    }
    const RunResult run = RunPiped(TOVRIN_BINARY, options);
    ASSERT_TRUE(run.exited) << c.name;
    EXPECT_EQ(run.exitCode, 3) << c.name;
    EXPECT_TRUE(run.output.ends_with(
        "  reason: no such folder\n\ntovrin: 3 lines, 1 folder emptied, 1 file deleted, 0 kept, "
        "0 left after a stop, 1 line reported\ntovrin: stopped by " +
        std::string(c.name) + " after line 2 (C:\\GONE)\n"))
        << run.output;
    EXPECT_TRUE(Exists("c/C/3.MSG")) << c.name;
  }
}

// The night's user may not enter a folder, or may not write one: the log tells which, where
// the screen says the same words for both and for a missing folder. As an ordinary user
// (setpriv), since root may enter and write anything.
TEST_F(LogRun, AFolderTheUserMayNotEnterOrWriteIsTheReasonGiven) {
  if (geteuid() != 0) GTEST_SKIP() << "setpriv to another user needs root";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv here";
  Write("c/SHUT/1.MSG");
  Write("c/FIXED/2.MSG");
  Write("c/BBS/TOVRIN.BBS", "C:\\SHUT\r\nC:\\FIXED\r\nC:\\GONE\r\n");
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  for (const char* folder : {"", "c", "c/BBS", "c/FIXED"}) fs::permissions(Path(folder), open);
  fs::permissions(Path("c/SHUT"), fs::perms::owner_all);
  for (const char* file : {"c/BBS/TOVRIN.BBS", "c/FIXED/2.MSG"}) {
    fs::permissions(Path(file), fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
  }
  RunOptions options = options_;
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", TOVRIN_BINARY};
  const RunResult run = RunPiped("/usr/bin/setpriv", options);
  ASSERT_TRUE(run.exited) << run.errorOutput;
  for (const std::string& report :
       {Invalid("C:\\SHUT") + "\n" + kReport2 + "\n  reason: permission denied\n",
        Invalid("C:\\FIXED") + "\n" + kReport2 + "\n  reason: permission denied: 2.MSG\n",
        Invalid("C:\\GONE") + "\n" + kReport2 + "\n  reason: no such folder\n"}) {
    EXPECT_NE(run.output.find(report), std::string::npos) << report << "\nin:\n" << run.output;
  }
  EXPECT_TRUE(Exists("c/SHUT/1.MSG"));
  EXPECT_TRUE(Exists("c/FIXED/2.MSG"));
}

// A unit's ReadWritePaths= leaves every other path read-only: the log says so, and names the
// file. Needs root, for the read-only bind mount.
TEST_F(LogRun, AReadOnlyMountIsTheReasonGiven) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  Write("c/RO/1.MSG");
  Write("c/BBS/TOVRIN.BBS", "C:\\RO\r\n");
  const std::string ro = Path("c/RO").string();
  if (std::system(("mount --bind '" + ro + "' '" + ro + "' && mount -o remount,bind,ro '" + ro +
                   "' '" + ro + "'")
                      .c_str()) != 0) {
    GTEST_SKIP() << "no bind mount here";
  }
  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  EXPECT_EQ(std::system(("umount '" + ro + "'").c_str()), 0);
  ASSERT_TRUE(run.exited);
  EXPECT_NE(run.output.find(Invalid("C:\\RO") + "\n" + kReport2 +
                            "\n  reason: read-only file system: 1.MSG\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(", 1 kept (1 other), "), std::string::npos) << run.output;
  EXPECT_TRUE(Exists("c/RO/1.MSG"));
}

// Every line the journal gets has its priority, and none is empty: the preview's, the usage
// text's, the version's and, to syslog as well, a refused command line's.
TEST_F(LogRun, EveryLineOfEveryAnswerHasItsPriority) {
  WriteLongList();
  options_.journalStream = true;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-n"}, {"--help"}, {"--version"}}) {
    RunOptions options = options_;
    options.args = arguments;
    const RunResult run = RunPiped(TOVRIN_BINARY, options);
    ASSERT_TRUE(run.exited) << arguments[0];
    ASSERT_FALSE(run.output.empty()) << arguments[0];
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.size() > 3 && (line.starts_with("<6>") || line.starts_with("<4>")))
          << arguments[0] << ": " << line;
    }
  }
  // A word far from every option, and an option with more beside it: each names the nearest.
  for (const auto& [arguments, first] :
       {std::pair<std::vector<std::string>, std::string>{
            {"--frobnicate"},
            "unrecognized option '--frobnicate'; the nearest is: tovrin --version"},
        {{"S", "-n"}, "option '-n' must be the whole command line; the nearest is: tovrin -n"}}) {
    RunOptions refused = options_;
    refused.journalStream = false;
    refused.env["TOVRIN_LOG_PRIORITIES"] = "1";
    refused.args = arguments;
    const RunResult run = RunPiped(TOVRIN_BINARY, refused);
    EXPECT_EQ(run.exitCode, 2) << first;
    EXPECT_EQ(run.errorOutput, "<3>tovrin: " + first + "\n<3>Try 'tovrin --help'.\n");
  }
}

TEST_F(LogRun, TheTerminalKeepsTheScreensWrapping) {
  WriteLongList();
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen),
            (std::vector<std::string>{
                kTitle, "", "Kropping *.MSG files in", LongArea(), MissingArea() + " does",
                "n't appear to be a valid directory.", kReport2, "", "", kThanks, kNotice}));
}

}  // namespace
}  // namespace tovrin::e2e
