// Checks of the end-to-end harness itself, on small system programs.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "e2e/pty_run.h"

namespace tovrin::e2e {
namespace {

using std::chrono::milliseconds;

TEST(PtyRunTest, ScreenShowsColouredGlyphsAsATerminalWould) {
  // Light blue "AB", then 80 yellow cells that fill row 2 exactly: the terminal stays at the
  // end of row 2 until the line end, so "Z" lands on row 3. A smiley is one cell.
  RunOptions options;
  options.args = {"\\033[0;94;40mAB\\n\\033[0;93;40m%080d\\nZ\\342\\230\\272\\a\\033[0m!", "0"};
  const RunResult run = RunOnTerminal("/bin/printf", options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(1), "AB");
  EXPECT_EQ(screen.ColourAt(1, 1), 9);
  EXPECT_EQ(screen.Row(2), std::string(80, '0'));
  EXPECT_EQ(screen.ColourAt(2, 80), 14);
  EXPECT_EQ(screen.Row(3), "Z☺!");
  EXPECT_EQ(screen.ColourAt(3, 2), 14);
  EXPECT_EQ(screen.ColourAt(3, 3), 7);
  EXPECT_EQ(screen.Text(), "AB\n" + std::string(80, '0') + "\nZ☺!\n");
  EXPECT_EQ(screen.Bells(), 1);
  EXPECT_TRUE(screen.Unhandled().empty());
}

TEST(PtyRunTest, ScreenTakesACursorHiddenWhileDrawingAndMovedForward) {
  // As a console under Wine draws: the cursor hidden around each cell, a blank drawn as an
  // erase and a step to the right.
  const ParsedScreen screen = ParsedScreen::Of(
      "\x1b[?25lA\x1b[?25h\x1b[?25l\x1b[K\x1b[1C\x1b[?25hB\x1b[3CC\x1b[99CD\x1b[?25l");
  EXPECT_EQ(screen.Row(1), "A B   C" + std::string(72, ' ') + "D");
  EXPECT_FALSE(screen.CursorShown());
  EXPECT_TRUE(screen.Unhandled().empty());
}

TEST(PtyRunTest, TerminalIsEightyByTwentyFiveWithTheEnvironmentAsked) {
  RunOptions options;
  options.args = {"-c", "stty size; echo \"$TERM/${NO_COLOR-unset}/$EXTRA\"; pwd"};
  options.env = {{"EXTRA", "yes"}};
  options.workDir = "/tmp";
  const RunResult run = RunOnTerminal("/bin/sh", options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "25 80\r\nxterm-256color/unset/yes\r\n/tmp\r\n");
}

TEST(PtyRunTest, TellsTheTerminalsSettingsAfterTheRun) {
  // A program that leaves echo off: the harness sees it.
  RunOptions options;
  options.args = {"-c", "stty -echo"};
  const RunResult run = RunOnTerminal("/bin/sh", options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.localModesBefore & ECHO, 0u);
  EXPECT_EQ(run.localModesAfter & ECHO, 0u);
  EXPECT_EQ(run.localModesAfter | ECHO, run.localModesBefore);
}

TEST(PtyRunTest, CtrlCWhenTextHasAppearedInterruptsTheProgram) {
  RunOptions options;
  options.args = {"-c", "echo ready; exec sleep 20"};
  options.ctrlC = Moment{"ready", milliseconds(0)};
  const RunResult run = RunOnTerminal("/bin/sh", options);
  EXPECT_TRUE(run.ctrlCSent);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_LT(run.elapsed, milliseconds(10000));
}

TEST(PtyRunTest, PipedRunKeepsOutputAndErrorApart) {
  RunOptions options;
  options.args = {"-c", "echo out; echo err >&2; [ -t 1 ] || exit 3"};
  const RunResult run = RunPiped("/bin/sh", options);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.output, "out\n");
  EXPECT_EQ(run.errorOutput, "err\n");
}

void RunTooLong() {
  RunOptions options;
  options.args = {"20"};
  options.timeout = milliseconds(200);
  RunPiped("/bin/sleep", options);
}

TEST(PtyRunTest, RunPastItsTimeoutIsKilledAndFails) {
  EXPECT_NONFATAL_FAILURE(RunTooLong(), "did not end within 200 ms");
}

}  // namespace
}  // namespace tovrin::e2e
