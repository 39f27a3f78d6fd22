/*
 * Runs the whole program, or just its failure trap, against recording doubles and checks what a
 * user would have seen: rows, colours, cursor and pauses. A test first arranges the list and the
 * files, then calls RunTovrin and reads the doubles. The trap tests skip the run, set the fields
 * of program by hand and call TakeFailure directly. Where a moment inside the run matters, the
 * clock's onSleep hook gives the test control during a pause, to look at the screen or to ask for
 * a break.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "driver/error_trap.h"
#include "platform/failure.h"
#include "support/program_fixture.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;

using DriverTest = ProgramTest;

TEST_F(DriverTest, NoticeFitsTheTitleLine) {
  WriteList(";\r\n");
  RunTovrin();
  // The title as the program shows it: its third operation, after the colour and the clear.
  ASSERT_GE(console.log.size(), 3u);
  // Confirms that the third entry is a text before its first ten characters, "PrintText ", are cut
  // off.
  ASSERT_EQ(console.log[2].rfind("PrintText ", 0), 0u) << console.log[2];
  const std::string title = console.log[2].substr(10);
  EXPECT_EQ(std::string(kProgramNotice).size(), 37u);
  EXPECT_EQ(title,
            std::string("  ") + kProgramName + " " + kProgramVersion + " * " + kProgramNotice);
  // Two blanks, ten characters of name and version, the blank between them and " * " make 16; with
  // the 37 of the notice that is 53.
  EXPECT_EQ(title.size(), 53u);
  EXPECT_LE(title.size(), static_cast<std::size_t>(Console::kColumns));
}

TEST_F(DriverTest, TitleScreenThenClosingLines) {
  WriteList(";nothing to purge\r\n");
  // Something to wipe: if the run did not clear the screen first, this text would still be in the
  // rows compared below.
  console.PrintText("left over from before");
  RunTovrin();

  EXPECT_EQ(Rows(), (std::vector<std::string>{kTitle, "", "", "Thank you for using Tovrin v1.00",
                                              "Deletes message files in listed areas"}));
  // Rows 2 and 3 are empty, so the colour is checked on the three rows that carry text.
  for (int row : {1, 4, 5}) EXPECT_EQ(console.ColourAt(row, 3), 14) << "row " << row;
  EXPECT_EQ(console.Colour(), 7);
  EXPECT_EQ(console.CursorRow(), 6);
  EXPECT_EQ(console.CursorColumn(), 1);
  // One pause after the title and one at the end. A tick is 65536 / 1193180 of a second, so 18
  // ticks last about one second.
  EXPECT_EQ(Pauses(), (std::vector<double>{18, 18}));
  EXPECT_TRUE(console.closed);
  EXPECT_TRUE(speaker.closed);
  EXPECT_FALSE(files.FileIsOpen());
}

TEST_F(DriverTest, TitleScreenLeavesCursorOnTheThirdRow) {
  WriteList("C:\\BBS\r\n");
  // The state between the title and the first line of work exists only during the run, so it is
  // checked from inside the first pause.
  clock.onSleep = [&] {
    if (clock.pausesInTicks.size() == 1) {
      EXPECT_EQ(console.Row(1), kTitle);
      EXPECT_EQ(console.Row(2), "");
      EXPECT_EQ(console.CursorRow(), 3);
      EXPECT_EQ(console.CursorColumn(), 1);
    }
  };
  RunTovrin();
  EXPECT_EQ(Pauses().front(), 18);
}

struct SwitchCase {
  std::vector<Text> arguments;
  // 1 when the notes must be on, 0 when not.
  std::int16_t soundEnabled;
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << "tail {";
  // The quotes make an empty argument and surrounding blanks visible in a failure message.
  for (const Text& argument : c.arguments) *out << " \"" << argument << "\"";
  *out << " }";
}

// Takes WithParamInterface and not TestWithParam, because TestWithParam brings the Test base
// along, and ProgramTest already has one.
class SoundSwitchTest : public ProgramTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundSwitchTest, LetterSAnywhereTurnsOnTheNotes) {
  WriteList(";\r\n");
  RunTovrin(GetParam().arguments);
  EXPECT_EQ(program.soundEnabled, GetParam().soundEnabled);
}

// The letter counts in either case, at any place in a word and in any argument: "YES" turns the
// notes on by its last letter, "a", "bs" by the second argument.
INSTANTIATE_TEST_SUITE_P(Tails, SoundSwitchTest,
                         ::testing::Values(SwitchCase{{}, 0}, SwitchCase{{"/q", "x"}, 0},
                                           SwitchCase{{"/s"}, 1}, SwitchCase{{"S"}, 1},
                                           SwitchCase{{"YES"}, 1}, SwitchCase{{"a", "bs"}, 1},
                                           SwitchCase{{""}, 0}));

// The seed is the time since midnight in whole clock ticks, turned back into seconds. The clock is
// set to 43200.5 seconds; at 1193180 / 65536 ticks a second that is 786529.1 ticks, and the
// fraction is dropped before the way back.
TEST_F(DriverTest, SeedComesFromTheClock) {
  WriteList(";\r\n");
  clock.sinceMidnight = std::chrono::hours(12) + std::chrono::milliseconds(500);
  RunTovrin();
  Random expected;
  expected.Seed(std::floor(43200.5 * kTicksPerSecond) * 65536.0 / 1193180.0);
  EXPECT_EQ(sys.random.state(), expected.state());
}

TEST_F(DriverTest, TrapReportsTheListLineInWhiteAndKeepsTheColour) {
  files.SetCurrent("C:\\BBS");
  // Set by hand because no run has installed the trap; without it the failure would end the run
  // instead of being reported.
  program.trapInstalled = true;
  program.listLine = "  D:\\GONE OLD";
  TakeFailure(program, Failure{FailureCode::kPathNotFound, ""});

  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "  D:\\GONE OLD doesn't appear to be a valid directory.", kReport2}));
  EXPECT_EQ(console.ColourAt(1, 3), 15);
  EXPECT_EQ(console.ColourAt(2, 1), 15);
  EXPECT_EQ(console.Colour(), 15);
  // The report takes rows 1 and 2, row 3 stays blank, and the next output starts on row 4.
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(Pauses(), std::vector<double>{36});
  // The mark is taken back after the report, so that the next failure can be reported as well.
  EXPECT_FALSE(program.reportRunning);
}

TEST_F(DriverTest, TrapShowsALongLineWhole) {
  program.trapInstalled = true;
  program.listLine = Text(200, 'x');
  TakeFailure(program, Failure{FailureCode::kPathNotFound, ""});
  // 200 letters and 40 characters of wording are 240, three rows of 80. Nothing is cut off, and no
  // blank falls at a row's end, where Row would drop it.
  EXPECT_EQ(console.Row(1) + console.Row(2) + console.Row(3),
            Text(200, 'x') + " doesn't appear to be a valid directory.");
}

TEST_F(DriverTest, FailureBeforeTheTrapShowsTheErrorLineAndEnds) {
  // Makes the first "Start" fail, which comes before the title is shown and before the trap can
  // take a failure.
  faults.FailOperation("Start", 1, FailureCode::kBrokenInstallation);
  WriteList("C:\\BBS\r\n");
  RunTovrin();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(console.Row(1), "");
  EXPECT_EQ(console.Row(2).rfind("Error 200 ", 0), 0u) << console.Row(2);
  EXPECT_EQ(console.ColourAt(2, 1), 7);
  EXPECT_EQ(console.CursorRow(), 2);  // no line end after the words
  EXPECT_EQ(console.CursorColumn(), static_cast<int>(console.Row(2).size()) + 1);
  // No pause and no opened list show that the run stopped right there; the console is closed all
  // the same.
  EXPECT_TRUE(clock.pausesInTicks.empty());
  EXPECT_TRUE(console.closed);
  EXPECT_TRUE(CallsNamed("OpenOrCreateFile").empty());
}

TEST_F(DriverTest, FailureDuringAReportIsNotTakenByTheTrap) {
  program.trapInstalled = true;
  program.reportRunning = true;
  // With a report already running, the trap does not report a second time: it shows the Error line
  // and leaves by throwing RunEnded, so a failing report cannot start another one.
  EXPECT_THROW(TakeFailure(program, Failure{FailureCode::kReadFault, "reading the list"}),
               RunEnded);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"", "Error 30 reading the list"}));
}

TEST_F(DriverTest, BreakDuringTheTitlePauseEndsTheRunWithoutClosingLines) {
  WriteList(";\r\n");
  // The break is asked for during the title pause and must be noticed before any further output:
  // one pause, the title alone on the screen, and both devices closed.
  clock.onSleep = [&] { keyboard.breakRequested = true; };
  RunTovrin();
  EXPECT_EQ(Rows(), std::vector<std::string>{kTitle});
  EXPECT_EQ(Pauses(), std::vector<double>{18});
  EXPECT_EQ(keyboard.discards, 1);
  EXPECT_TRUE(console.closed);
  EXPECT_TRUE(speaker.closed);
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// What a log that keeps priorities files each text under: the reports as warnings, the list's
// faults and the Error line as errors, everything else as information.
TEST_F(DriverTest, ReportsFaultsAndTheErrorLineCarryTheirPriorities) {
  files.AddDirectory("C:\\AREA");
  files.AddFile("C:\\AREA\\1.MSG");
  // Four lines for four outcomes: a folder with a message file, a missing folder, a folder without
  // message files, and a line of blanks, which ends the work.
  WriteList("C:\\AREA\r\nC:\\GONE\r\nC:\\BBS\r\n  \r\n");
  RunTovrin();
  // The numbers follow the syslog scale: 3 is an error, 4 a warning, 6 information. Both lines of
  // a report carry the same priority.
  EXPECT_EQ(console.prioritised,
            (std::vector<std::string>{
                "<6>" + std::string(kTitle), "<6>Kropping *.MSG files in ", "<6>C:\\AREA",
                "<4>C:\\GONE doesn't appear to be a valid directory.",
                "<4>Please make sure your directories are properly named in your TOVRIN.BBS file.",
                "<6>No *.MSG files to Krop in ", "<6>C:\\BBS",
                "<3>Your TOVRIN.BBS must have only the name of the directory on each line.",
                "<3>Please correct this problem and try again."}));
  // The priority must fall back after an error, or later plain lines would be filed as errors.
  EXPECT_EQ(console.priority, LinePriority::kInfo);
}

TEST_F(DriverTest, TheMissingListAndTheErrorLineAreErrors) {
  RunTovrin();
  EXPECT_EQ(console.prioritised,
            (std::vector<std::string>{"<6>" + std::string(kTitle),
                                      "<3>TOVRIN.BBS is not in the current directory!",
                                      "<3>Please correct this problem and try again."}));

  // A second rig with its own console, so that its list of texts holds the Error line alone.
  ProgramRig broken;
  broken.faults.FailOperation("Start", 1, FailureCode::kBrokenInstallation);
  broken.RunTovrin();
  ASSERT_EQ(broken.console.prioritised.size(), 1u);
  EXPECT_TRUE(broken.console.prioritised[0].starts_with("<3>Error 200"))
      << broken.console.prioritised[0];
}

}  // namespace
}  // namespace tovrin
