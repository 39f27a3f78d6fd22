// The real program on a pseudo-terminal (and through a pipe) in a temporary folder: the screen it
// leaves, with its colours, and what is left on disk. Each run takes the program's real pauses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"
#include "support/screen_texts.h"

namespace tovrin::e2e {
namespace {

using namespace texts;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A temporary folder holding drive C (c/, the program starts in c/BBS) and drive D (d/).
class ProgramRun : public FolderTest {
 protected:
  ProgramRun() : FolderTest("tovrin-e2e") {}

  // The base SetUp runs first because root_ must exist before folders are made below it. A fatal
  // failure there returns only from the base method, so it is checked again here before anything
  // is created on disk.
  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root_ / "c" / "BBS");
    fs::create_directories(root_ / "d");
    options_.workDir = (root_ / "c" / "BBS").string();
    // Each drive letter is mapped to a folder below root_, so paths in a list such as C:\AREA
    // resolve to c/AREA inside the temporary folder. A letter without a mapping, such as Q, serves
    // below as a drive that is not there.
    options_.env = {{"TOVRIN_DRIVE_C", (root_ / "c").string()},
                    {"TOVRIN_DRIVE_D", (root_ / "d").string()},
                    {"TOVRIN_SPEAKER", "none"}};
  }

  void WriteList(const std::string& contents) { Write("c/BBS/TOVRIN.BBS", contents); }

  // Takes options_ as they stand at the call, so a test sets its environment or Ctrl+C before
  // calling this.
  RunResult Run() { return RunOnTerminal(TOVRIN_BINARY, options_); }

  RunOptions options_;
};

// A list holding just a comment gives a run with no folder to work on, so the screen shows the
// frame alone: one blank row after the title and one before the closing lines.
TEST_F(ProgramRun, TitleAndClosingLinesInYellowAndTheTerminalHandedBack) {
  WriteList("; nothing yet\r\n");
  const RunResult run = Run();
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen), (std::vector<std::string>{kTitle, "", "", kThanks, kNotice}));
  for (int row : {1, 4, 5}) EXPECT_EQ(screen.ColourAt(row, 3), 14) << "row " << row;
  // Five rows were written and the last one ended its line, which leaves the cursor at row 6.
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.Clears(), 1);
  EXPECT_TRUE(screen.Unhandled().empty());
  // Attributes reset after the last output, echo back on as before the run.
  EXPECT_TRUE(run.output.ends_with("\x1b[0m")) << run.output.substr(run.output.size() - 20);
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_GE(run.elapsed, milliseconds(1900));  // the pause after the title and the closing one
}

TEST_F(ProgramRun, PipedOrWithoutColourNoEscapeSequences) {
  WriteList("C:\\BBS\r\n");
  // Compared as a whole, so an extra escape sequence or a carriage return would fail it. The list
  // names the program's own folder, which holds TOVRIN.BBS and no message file. The closing count
  // line is expected in the pipe, while the terminal screens in these tests end at kNotice.
  const std::string expected =
      std::string(kTitle) + "\n\nNo *.MSG files to Krop in C:\\BBS\n\n" + kThanks + "\n" + kNotice +
      "\ntovrin: 1 line, 0 folders emptied, 0 files deleted, 0 kept, 0 left after a stop, 0 "
      "lines reported\n";
  const RunResult piped = RunPiped(TOVRIN_BINARY, options_);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.output, expected);
  EXPECT_EQ(piped.errorOutput, "");

  // Set after the piped run, which must be free of colour without this variable; here it is the
  // variable that turns colour off on a terminal.
  options_.env["NO_COLOR"] = "1";
  const RunResult plain = Run();
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(ParsedScreen::Of(plain.output).Row(3), "No *.MSG files to Krop in C:\\BBS");
}

TEST_F(ProgramRun, CtrlCDuringTheTitlePauseDeletesNothing) {
  Write("c/AREA/1.MSG");
  WriteList("C:\\AREA\r\n");
  // The text and the delay put the key press inside the pause that follows the title, before the
  // list's folder is touched.
  options_.ctrlC = Moment{"Tovrin 1.00", milliseconds(300)};
  const RunResult run = Run();
  // Separates a key that was not sent from a program that ignored it; both would otherwise show up
  // as a deleted file.
  ASSERT_TRUE(run.ctrlCSent);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen), std::vector<std::string>{kTitle});
  EXPECT_TRUE(Exists("c/AREA/1.MSG"));
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_GE(run.elapsed, milliseconds(900));  // the title's pause was not cut short
}

TEST_F(ProgramRun, MissingListIsReportedAndLeavesNoFile) {
  const RunResult run = Run();
  // TOVRIN_EXIT_STATUS is not in the environment here, so the status stays 0 although a problem is
  // reported on the screen.
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen),
            (std::vector<std::string>{kTitle, "", "TOVRIN.BBS is not in the current directory!",
                                      "Please correct this problem and try again."}));
  EXPECT_EQ(screen.ColourAt(3, 1), 13);
  EXPECT_EQ(screen.ColourAt(4, 1), 13);
  EXPECT_FALSE(Exists("c/BBS/TOVRIN.BBS"));
  // Stricter than the check before it: a leftover under any other name would fail too.
  EXPECT_TRUE(fs::is_empty(Path("c/BBS")));
}

TEST_F(ProgramRun, ReadOnlyListIsReadAndStaysUnchanged) {
  Write("c/AREA/1.MSG");
  const std::string list = "C:\\AREA\r\n";
  WriteList(list);
  // Done after the write, since a read-only file could no longer be opened for writing by an
  // ordinary user.
  ASSERT_EQ(chmod(Path("c/BBS/TOVRIN.BBS").c_str(), 0444), 0);
  const RunResult run = Run();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ParsedScreen::Of(run.output).Row(3), "Kropping *.MSG files in C:\\AREA");
  EXPECT_FALSE(Exists("c/AREA/1.MSG"));
  EXPECT_EQ(Read("c/BBS/TOVRIN.BBS"), list);
  // The mask covers every permission bit, so the mode must still be exactly 0444.
  EXPECT_EQ(fs::status(Path("c/BBS/TOVRIN.BBS")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(ProgramRun, PurgesListedDirectoriesAndNothingElse) {
  // An area with message files of mixed case beside other files and a hidden one.
  for (const char* name : {"1.MSG", "2.msg", "Three.Msg"}) Write(std::string("c/AREA/") + name);
  Write("c/AREA/NOTES.TXT");
  Write("c/AREA/1.MSGX");
  Write("c/AREA/.hidden.MSG");
  // A folder and a symbolic link whose names match *.MSG: matching by name alone is not enough to
  // be deleted.
  fs::create_directories(Path("c/AREA/SUB.MSG"));
  Write("c/OUTSIDE.MSG");
  fs::create_symlink(Path("c/OUTSIDE.MSG"), Path("c/AREA/LINK.MSG"));
  // A read-only message file, which stays and is reported.
  Write("c/LOCKED/KEEP.MSG");
  // On Linux, unlinking depends on the folder's permissions and not on the file's mode, so the
  // host would allow this deletion; keeping the file is the program's own rule.
  ASSERT_EQ(chmod(Path("c/LOCKED/KEEP.MSG").c_str(), 0444), 0);
  fs::create_directories(Path("c/EMPTY"));
  Write("c/BBS/HOME.MSG");  // the home directory's own messages survive every bad line
  Write("d/Net/Mail/9.MSG");
  // One line for each case: a comment, a trailing backslash, a folder with a read-only file,
  // leading blanks with lower case and an extra word, a missing folder, an unmapped drive, a
  // wildcard, a parent step, and a folder whose case differs on disk. The good line at the end
  // shows that the run goes on after the bad ones.
  WriteList(
      "; areas\r\n"
      "C:\\AREA\\\r\n"
      "C:\\LOCKED\r\n"
      "  c:\\empty OLD\r\n"
      "C:\\GONE\r\n"
      "Q:\\AREA\r\n"
      "C:\\AR*\r\n"
      "C:\\..\\AREA\r\n"
      "D:\\NET\\MAIL\r\n");
  const RunResult run = Run();
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  // The comment line leaves no row. C:\LOCKED gets both its heading and the error, because the
  // deletion starts and then stops at KEEP.MSG. Each error takes two rows and a blank one, and the
  // line for the empty folder is shown as typed, blanks included.
  EXPECT_EQ(Rows(screen), (std::vector<std::string>{kTitle,
                                                    "",
                                                    "Kropping *.MSG files in C:\\AREA",
                                                    "Kropping *.MSG files in C:\\LOCKED",
                                                    Invalid("C:\\LOCKED"),
                                                    kReport2,
                                                    "",
                                                    "No *.MSG files to Krop in   c:\\empty OLD",
                                                    Invalid("C:\\GONE"),
                                                    kReport2,
                                                    "",
                                                    Invalid("Q:\\AREA"),
                                                    kReport2,
                                                    "",
                                                    Invalid("C:\\AR*"),
                                                    kReport2,
                                                    "",
                                                    Invalid("C:\\..\\AREA"),
                                                    kReport2,
                                                    "",
                                                    "Kropping *.MSG files in D:\\NET\\MAIL",
                                                    "",
                                                    kThanks,
                                                    kNotice}));
  // The exact colour is left open, but it may not be 0 and must be the same at both columns.
  // Column 30 still lies within the text: row 3 is 31 characters long.
  for (int row : {3, 4, 23}) {
    const int colour = screen.ColourAt(row, 1);
    EXPECT_TRUE(colour >= 1 && colour <= 15) << "row " << row;
    EXPECT_EQ(screen.ColourAt(row, 30), colour) << "row " << row;
  }
  EXPECT_EQ(screen.ColourAt(5, 1), 15);
  EXPECT_EQ(screen.ColourAt(8, 1), 10);

  // 2.msg and Three.Msg show that the pattern ignores case, and d/Net/Mail that folder names do as
  // well.
  for (const char* gone :
       {"c/AREA/1.MSG", "c/AREA/2.msg", "c/AREA/Three.Msg", "d/Net/Mail/9.MSG"}) {
    EXPECT_FALSE(Exists(gone)) << gone;
  }
  for (const char* kept : {"c/AREA/NOTES.TXT", "c/AREA/1.MSGX", "c/AREA/.hidden.MSG",
                           "c/AREA/SUB.MSG", "c/AREA/LINK.MSG", "c/OUTSIDE.MSG",
                           "c/LOCKED/KEEP.MSG", "c/BBS/HOME.MSG", "c/BBS/TOVRIN.BBS"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
}

}  // namespace
}  // namespace tovrin::e2e
