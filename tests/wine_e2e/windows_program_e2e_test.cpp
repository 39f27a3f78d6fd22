// The cross-built tovrin.exe run under Wine in a temporary folder: on a pseudo-terminal, where
// Wine's console turns the console attributes into the terminal's colours, and redirected to a
// file. Drive M is given to a folder of the temporary one through TOVRIN_DRIVE_M; the program
// starts in another (bbs), on Wine's drive Z, which is the root of the Linux file system.
#include <gtest/gtest.h>
#include <stdlib.h>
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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The Windows path of a Linux path, through Wine's drive Z.
std::string WinePath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

// The program that starts tovrin.exe: Wine, through setarch without address randomisation where
// the build found that it can (a randomised mapping now and then keeps Wine from starting).
std::string Launcher() {
  return std::string(TOVRIN_SETARCH).empty() ? TOVRIN_WINE : TOVRIN_SETARCH;
}

// The arguments after the launcher's name that run tovrin.exe with the given ones.
std::vector<std::string> LaunchArguments(const std::vector<std::string>& programArguments = {}) {
  std::vector<std::string> arguments;
  if (!std::string(TOVRIN_SETARCH).empty()) arguments = {"-R", TOVRIN_WINE};
  arguments.push_back(TOVRIN_WINDOWS_EXE);
  arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
  return arguments;
}

class WindowsProgramRun : public FolderTest {
 protected:
  WindowsProgramRun() : FolderTest("tovrin-wine-e2e") {}

  void SetUp() override {
    FolderTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(root_ / "bbs");
    fs::create_directories(root_ / "m");
    options_.args = LaunchArguments();
    options_.workDir = (root_ / "bbs").string();
    options_.env = {{"TOVRIN_DRIVE_M", WinePath(root_ / "m")},
                    {"TOVRIN_SPEAKER", "none"},
                    {"WINEDEBUG", "-all"}};
    options_.timeout = milliseconds(60000);  // Wine takes a few seconds to start
  }

  void WriteList(const std::string& contents) { Write("bbs/TOVRIN.BBS", contents); }

  RunResult Run() { return RunOnTerminal(Launcher(), options_); }

  RunOptions options_;
};

TEST_F(WindowsProgramRun, OnTheConsoleTheScreenIsTheOneLinuxShows) {
  Write("m/AREA/1.MSG");
  Write("m/AREA/2.msg");
  Write("m/AREA/NOTES.TXT");
  // A line that moves to the next row, and one that ends exactly in the last column.
  const std::string longLine = "M:\\" + std::string(57, 'L');
  const std::string fullLine = "M:\\" + std::string(51, 'E');
  Write("m/" + std::string(57, 'L') + "/3.MSG");
  fs::create_directories(Path("m/" + std::string(51, 'E')));
  WriteList("M:\\AREA\r\nM:\\GONE\r\n" + longLine + "\r\n" + fullLine + "\r\n");

  const RunResult run = Run();
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen),
            (std::vector<std::string>{kTitle, "", kKropping + "M:\\AREA", Invalid("M:\\GONE"),
                                      kReport2, "", "Kropping *.MSG files in", longLine,
                                      kNone + fullLine, "", "", kThanks, kNotice}));
  EXPECT_EQ(screen.ColourAt(1, 3), 14);
  EXPECT_GE(screen.ColourAt(3, 1), 1);
  EXPECT_LE(screen.ColourAt(3, 1), 15);
  EXPECT_EQ(screen.ColourAt(4, 1), 15);
  EXPECT_EQ(screen.ColourAt(9, 1), 10);
  EXPECT_EQ(screen.ColourAt(12, 1), 14);
  EXPECT_EQ(screen.ColourAt(13, 1), 14);
  EXPECT_EQ(screen.CursorRow(), 14);
  EXPECT_TRUE(screen.Unhandled().empty());

  EXPECT_FALSE(Exists("m/AREA/1.MSG"));
  EXPECT_FALSE(Exists("m/AREA/2.msg"));
  EXPECT_TRUE(Exists("m/AREA/NOTES.TXT"));
  EXPECT_FALSE(Exists("m/" + std::string(57, 'L') + "/3.MSG"));
  EXPECT_EQ(Read("bbs/TOVRIN.BBS"),
            "M:\\AREA\r\nM:\\GONE\r\n" + longLine + "\r\n" + fullLine + "\r\n");
}

TEST_F(WindowsProgramRun, WithNoColourTheConsoleKeepsItsOwnColour) {
  fs::create_directories(Path("m/EMPTY"));
  WriteList("M:\\EMPTY\r\n");
  options_.env["NO_COLOR"] = "1";
  const RunResult run = Run();
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(Rows(screen),
            (std::vector<std::string>{kTitle, "", kNone + "M:\\EMPTY", "", kThanks, kNotice}));
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(screen.ColourAt(row, 3), 7) << "row " << row;
}

TEST_F(WindowsProgramRun, RedirectedToAFileWritesPlainTextWithCrLf) {
  fs::create_directories(Path("m/EMPTY"));
  WriteList("M:\\EMPTY\r\n");
  // The shell sends standard output into the file, as cmd's ">" does.
  RunOptions options = options_;
  options.args = {"-c", "exec \"$@\" > ../out.txt", "sh", Launcher()};
  for (const std::string& argument : LaunchArguments()) options.args.push_back(argument);
  const RunResult run = RunPiped("/bin/sh", options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Read("out.txt"), kTitle + "\r\n\r\n" + kNone + "M:\\EMPTY\r\n\r\n" + kThanks + "\r\n" +
                                 kNotice +
                                 "\r\ntovrin: 1 line, 0 folders emptied, 0 files deleted, 0 "
                                 "kept, 0 left after a stop, 0 lines reported\r\n");
}

// bytes as strace shows a written string: between quotes, backslashes, quotes and line ends
// escaped.
std::string AsTraced(const std::string& bytes) {
  std::string traced = "\"";
  for (const char c : bytes) {
    if (c == '\\' || c == '"') {
      traced += '\\';
      traced += c;
    } else if (c == '\r') {
      traced += "\\r";
    } else if (c == '\n') {
      traced += "\\n";
    } else {
      traced += c;
    }
  }
  return traced + "\"";
}

// A line cut into pieces by the program is a line cut in the log when the run is ended between
// them: every line of a redirected run arrives in one write of Wine's, and so in one write(2).
TEST_F(WindowsProgramRun, RedirectedEachLineArrivesInOneWrite) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here (CI installs it)";
  Write("m/AREA/1.MSG");
  fs::create_directories(Path("m/EMPTY"));
  WriteList("M:\\AREA\r\nM:\\EMPTY\r\nM:\\GONE\r\n");
  RunOptions options = options_;
  options.args = {"-c",      "exec \"$@\" > ../out.txt",
                  "sh",      "/usr/bin/strace",
                  "-f",      "-qq",
                  "-s",      "4096",
                  "-e",      "trace=write",
                  "-o",      Path("trace").string(),
                  Launcher()};
  for (const std::string& argument : LaunchArguments()) options.args.push_back(argument);
  const RunResult run = RunPiped("/bin/sh", options);
  ASSERT_TRUE(run.exited) << run.errorOutput;
  const std::string out = Read("out.txt");
  const std::vector<std::string> lines = {kTitle,
                                          "",
                                          kKropping + "M:\\AREA",
                                          kNone + "M:\\EMPTY",
                                          Invalid("M:\\GONE"),
                                          kReport2,
                                          "  reason: no such folder",
                                          "",
                                          "",
                                          kThanks,
                                          kNotice,
                                          "tovrin: 3 lines, 1 folder emptied, 1 file deleted, 0 "
                                          "kept, 0 left after a stop, 1 line reported"};
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  ASSERT_EQ(out, expected);
  const std::string trace = Read("trace");
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const std::string whole = line + "\r\n";
    // strace shows a write another thread interrupts as "<unfinished ...>" and its result later.
    const std::string written = ", " + AsTraced(whole) + ", " + std::to_string(whole.size());
    EXPECT_NE(trace.find(written), std::string::npos) << "not in one write: " << line;
  }
}

// The log's reason after each kind of report, in the words the Linux build uses.
TEST_F(WindowsProgramRun, RedirectedEveryReportIsFollowedByItsReason) {
  Write("m/RO/1.MSG");
  fs::permissions(Path("m/RO/1.MSG"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Write("m/FILE");
  WriteList("M:\\RO\r\nM:\\FILE\r\nMAIL\r\nM:\\GONE\r\n   \r\n");
  RunOptions options = options_;
  options.args = LaunchArguments();
  const RunResult run = RunPiped(Launcher(), options);
  ASSERT_TRUE(run.exited);
  for (const char* reason :
       {"  reason: file is read-only: 1.MSG\r\n", "  reason: not a folder\r\n",
        "  reason: not a full path (a drive letter, a colon, a backslash and the folders)\r\n",
        "  reason: no such folder\r\n", "  reason: line 5 holds blanks and no word\r\n"}) {
    EXPECT_NE(run.output.find(reason), std::string::npos) << reason << run.output;
  }
  EXPECT_TRUE(Exists("m/RO/1.MSG"));
  EXPECT_TRUE(run.output.ends_with(
      "tovrin: 5 lines, 0 folders emptied, 0 files deleted, 1 kept (1 read-only), 0 left after "
      "a stop, 5 lines reported\r\n"))
      << run.output;

  fs::remove(Path("bbs/TOVRIN.BBS"));
  const RunResult missing = RunPiped(Launcher(), options);
  EXPECT_NE(missing.output.find("  reason: no TOVRIN.BBS in "), std::string::npos)
      << missing.output;

  WriteList("; areas\nM:\\RO\n");
  const RunResult lineFeeds = RunPiped(Launcher(), options);
  EXPECT_NE(lineFeeds.output.find("  line 1 holds line feeds without carriage returns"),
            std::string::npos)
      << lineFeeds.output;
}

TEST_F(WindowsProgramRun, UsageNamesTheWindowsSettingsWithCrLfAndTouchesNothing) {
  RunOptions options = options_;
  options.args = LaunchArguments({"/?"});
  const RunResult run = RunPiped(Launcher(), options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.output.starts_with("Usage: tovrin [S]\r\n")) << run.output;
  EXPECT_NE(run.output.find("TOVRIN_SPEAKER=auto|wave|beep|none"), std::string::npos);
  EXPECT_EQ(run.output.find("alsa"), std::string::npos);
  for (std::size_t at = run.output.find('\n'); at != std::string::npos;
       at = run.output.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && run.output[at - 1] == '\r') << "a line end without CR at " << at;
  }
  EXPECT_FALSE(Exists("bbs/TOVRIN.BBS"));
}

TEST_F(WindowsProgramRun, ThePreviewSaysWhatTheRunWouldDoAndChangesNothing) {
  Write("m/AREA/1.MSG", "one");
  Write("m/AREA/NOTES.TXT", "notes");
  WriteList("M:\\area\r\nM:\\GONE\r\n");
  RunOptions options = options_;
  options.args = LaunchArguments({"--dry-run"});
  const RunResult run = RunPiped(Launcher(), options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output,
            "Line 1: M:\\area\r\n"
            "  folder: " +
                WinePath(root_ / "m" / "AREA") +
                "\r\n"
                "Kropping *.MSG files in M:\\area\r\n"
                "  1.MSG: would be deleted\r\n"
                "Line 2: M:\\GONE\r\n" +
                Invalid("M:\\GONE") + "\r\n" + kReport2 +
                "\r\n"
                "  reason: no such folder\r\n"
                "\r\n"
                "tovrin: 2 lines, would empty 1 folder, would delete 1 file, would keep 0, would "
                "leave 0 after a stop, 1 line reported\r\n");
  EXPECT_EQ(Read("m/AREA/1.MSG"), "one");
  EXPECT_EQ(Read("bbs/TOVRIN.BBS"), "M:\\area\r\nM:\\GONE\r\n");
}

TEST_F(WindowsProgramRun, CtrlCDuringTheTitlePauseDeletesNothing) {
  Write("m/AREA/1.MSG");
  WriteList("M:\\AREA\r\n");
  options_.ctrlC = Moment{"Tovrin 1.00", milliseconds(300)};
  const RunResult run = Run();
  ASSERT_TRUE(run.ctrlCSent);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(1), kTitle);
  EXPECT_EQ(run.output.find("Kropping"), std::string::npos);
  EXPECT_EQ(run.output.find("Thank you"), std::string::npos);
  EXPECT_TRUE(Exists("m/AREA/1.MSG"));
}

// Wine shows a Linux symbolic link to a file as a plain file, and opens its target even when
// asked for the entry itself.
TEST_F(WindowsProgramRun, ALinkToAFileIsNeverFollowedToADeletion) {
  Write("outside/IMPORTANT.MSG", "precious");
  Write("m/MAIL/notes.TXT", "notes");
  Write("m/MAIL/real.MSG");
  fs::create_symlink(Path("outside/IMPORTANT.MSG"), Path("m/MAIL/link.MSG"));
  fs::create_symlink(Path("m/MAIL/notes.TXT"), Path("m/MAIL/same.MSG"));
  Write("outside/ALONE.MSG", "precious too");
  fs::create_directories(Path("m/LINKS"));
  fs::create_symlink(Path("outside/ALONE.MSG"), Path("m/LINKS/alone.MSG"));
  WriteList("M:\\MAIL\r\nM:\\LINKS\r\n");

  const RunResult run = Run();
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Rows(ParsedScreen::Of(run.output)),
            (std::vector<std::string>{kTitle, "", kKropping + "M:\\MAIL", kNone + "M:\\LINKS", "",
                                      kThanks, kNotice}));
  EXPECT_FALSE(Exists("m/MAIL/real.MSG"));
  EXPECT_EQ(Read("outside/IMPORTANT.MSG"), "precious");
  EXPECT_EQ(Read("m/MAIL/notes.TXT"), "notes");
  EXPECT_EQ(Read("outside/ALONE.MSG"), "precious too");
  for (const char* link : {"m/MAIL/link.MSG", "m/MAIL/same.MSG", "m/LINKS/alone.MSG"}) {
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  }
}

// The Task Scheduler's script, contrib/tovrin-nightly.cmd, with its settings set as a sysop sets
// them, run by cmd as the Task Scheduler runs it: it purges, appends to its log and exits with
// the program's status.
TEST_F(WindowsProgramRun, NightlyScriptAppendsToItsLogAndPassesTheStatusOn) {
  std::string script = ReadFile(fs::path(TOVRIN_SOURCE_DIR) / "contrib" / "tovrin-nightly.cmd");
  ASSERT_NE(script.find("\r\n"), std::string::npos) << "the script has DOS line ends";
  const auto set = [&script](const std::string& line, const std::string& value) {
    const std::size_t at = script.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    const std::size_t equals = script.find('=', at);
    script.replace(equals + 1, script.find('"', equals) - equals - 1, value);
  };
  set("set \"LIST_FOLDER=", WinePath(root_ / "bbs"));
  set("set \"PROGRAM=", WinePath(TOVRIN_WINDOWS_EXE));
  set("set \"LOG=", WinePath(root_ / "tovrin.log"));
  // The drive line as the sysop writes it for drive M; the test's M is a folder, not a share.
  set("set \"TOVRIN_DRIVE_D=", WinePath(root_ / "m"));
  const std::size_t drive = script.find("set \"TOVRIN_DRIVE_D=");
  script.replace(drive, 20, "set \"TOVRIN_DRIVE_M=");
  Write("nightly.cmd", script);

  RunOptions options = options_;
  options.env.erase("TOVRIN_DRIVE_M");
  options.env.erase("TOVRIN_SPEAKER");
  options.workDir = root_.string();
  options.args = LaunchArguments({});
  options.args.pop_back();  // not tovrin.exe: cmd, running the script
  for (const char* argument : {"cmd", "/c"}) options.args.push_back(argument);
  options.args.push_back(WinePath(root_ / "nightly.cmd"));

  Write("m/AREA/1.MSG");
  WriteList("M:\\AREA\r\n");
  const RunResult good = RunPiped(Launcher(), options);
  ASSERT_TRUE(good.exited) << good.output << good.errorOutput;
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_FALSE(Exists("m/AREA/1.MSG"));

  Write("m/AREA/2.MSG");
  WriteList("M:\\AREA\r\nM:\\GONE\r\n");
  const RunResult reported = RunPiped(Launcher(), options);
  ASSERT_TRUE(reported.exited);
  EXPECT_EQ(reported.exitCode, 1);
  EXPECT_FALSE(Exists("m/AREA/2.MSG"));

  const std::string log = Read("tovrin.log");
  const std::string run = kTitle + "\r\n\r\n" + kKropping + "M:\\AREA\r\n";
  const std::size_t first = log.find(run);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_TRUE(log.starts_with("==== ")) << log;
  EXPECT_NE(log.find(run, first + 1), std::string::npos) << "the second run appended:\n" << log;
  EXPECT_NE(log.find(Invalid("M:\\GONE") + "\r\n" + kReport2 + "\r\n  reason: no such folder\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with(kNotice +
                            "\r\ntovrin: 2 lines, 1 folder emptied, 1 file deleted, 0 kept, 0 left "
                            "after a stop, 1 line reported\r\n"))
      << log;
  EXPECT_EQ(good.output + reported.output, "") << "everything went to the log";

  // With -n it previews, to the console, and the log stays as it was; the status is the one
  // the night would end with.
  Write("m/AREA/3.MSG");
  options.args.push_back("-n");
  const RunResult preview = RunPiped(Launcher(), options);
  ASSERT_TRUE(preview.exited);
  EXPECT_EQ(preview.exitCode, 1);
  EXPECT_TRUE(Exists("m/AREA/3.MSG"));
  EXPECT_NE(preview.output.find("  3.MSG: would be deleted\r\n"), std::string::npos)
      << preview.output;
  EXPECT_EQ(Read("tovrin.log"), log);
}

}  // namespace
}  // namespace tovrin::e2e
