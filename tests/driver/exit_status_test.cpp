// The status a run ends with: 0 always, unless the scheduler's setting asks for one that says
// how the run went.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "driver/exit_status.h"
#include "driver/preview.h"
#include "platform/failure.h"
#include "support/program_fixture.h"

namespace tovrin {
namespace {

// An unset variable and an empty one both leave the setting off. The value is compared as text,
// not as a number, so "00" and " 0" turn it on although both would read as zero.
TEST(ExitStatusSetting, AnyValueButEmptyOrZeroTurnsItOn) {
  EXPECT_FALSE(ExitStatusWanted(std::nullopt));
  EXPECT_FALSE(ExitStatusWanted(std::string()));
  EXPECT_FALSE(ExitStatusWanted(std::string("0")));
  for (const char* on : {"1", "yes", "00", " 0", "2"}) EXPECT_TRUE(ExitStatusWanted(on)) << on;
}

// A night's run and the status it ends with.
struct NightCase {
  const char* name;
  // Called after the common folder and file are in place, so a case adds to them or spoils them,
  // and writes the list if it wants one.
  std::function<void(ProgramRig&)> arrange;
  // The status when the setting is on; with it off, the same night must end with 0.
  int status;
};

// Failure messages name the case.
void PrintTo(const NightCase& c, std::ostream* os) { *os << c.name; }

class ExitStatusTest : public ::testing::TestWithParam<NightCase> {};

// Plays each night twice, with the setting on and off. The setting may change the returned number
// but not the program's own account of the night, which RunStatus gives both times.
TEST_P(ExitStatusTest, SaysHowTheRunWentOnlyWhenAskedTo) {
  for (const bool wanted : {true, false}) {
    // A new rig for each round, because a run deletes files and leaves marks in the program's
    // state.
    ProgramRig rig;
    rig.files.AddDirectory("C:\\AREA");
    rig.files.AddFile("C:\\AREA\\1.MSG");
    GetParam().arrange(rig);
    rig.program.exitStatusWanted = wanted;
    EXPECT_EQ(RunProgram(rig.program, {}), wanted ? GetParam().status : 0)
        << (wanted ? "with" : "without") << " the setting";
    // Asked after the run, since it judges by what the run has left in the program.
    EXPECT_EQ(RunStatus(rig.program), GetParam().status);
  }
}

// Clean nights come first, then those with something reported, then failures and breaks. A list
// that is missing or has line feeds without carriage returns counts as reported, although no
// folder was at fault. To add a night, write its list inside the lambda; without one the case
// becomes the missing list.
INSTANTIATE_TEST_SUITE_P(
    Nights, ExitStatusTest,
    ::testing::Values(
        NightCase{"AllGood", [](ProgramRig& r) { r.WriteList("C:\\AREA\r\nC:\\BBS\r\n;\r\n"); },
                  kStatusClean},
        NightCase{"OnlyComments", [](ProgramRig& r) { r.WriteList(";old areas\r\n\r\n"); },
                  kStatusClean},
        NightCase{"ALineReported",
                  [](ProgramRig& r) { r.WriteList("C:\\AREA\r\nC:\\GONE\r\nC:\\BBS\r\n"); },
                  kStatusReported},
        NightCase{"AFileThatCannotBeDeleted",
                  [](ProgramRig& r) {
                    // The folder is good and the list is sound; the refused deletion alone lifts
                    // the status.
                    r.files.SetUndeletable("C:\\AREA\\1.MSG");
                    r.WriteList("C:\\AREA\r\n");
                  },
                  kStatusReported},
        NightCase{"ListMissing", [](ProgramRig&) {}, kStatusReported},
        NightCase{"LineWithoutAWord", [](ProgramRig& r) { r.WriteList("C:\\AREA\r\n   \r\n"); },
                  kStatusReported},
        NightCase{"ListWithLineFeedsAlone",
                  [](ProgramRig& r) { r.WriteList(";areas\nC:\\AREA\n"); }, kStatusReported},
        NightCase{"LineFeedAloneInsideALine",
                  [](ProgramRig& r) { r.WriteList("C:\\AREA\r\nC:\\BBS\n\r\n"); }, kStatusReported},
        NightCase{"OutputLost",
                  [](ProgramRig& r) {
                    // Here the work succeeds and only the output is lost, which still must not
                    // pass for a clean night.
                    r.console.writeFailed = true;
                    r.WriteList("C:\\AREA\r\n");
                  },
                  kStatusReported},
        NightCase{"BrokenInstallation",
                  [](ProgramRig& r) {
                    r.files.FailOn("Start", FailureCode::kBrokenInstallation);
                    r.WriteList("C:\\AREA\r\n");
                  },
                  kStatusError},
        NightCase{"FailureWhileAReportRuns",
                  [](ProgramRig& r) {
                    r.WriteList("C:\\GONE\r\n");
                    // The report's pause fails: the trap cannot take that.
                    r.clock.onSleep = [&r] {
                      // The hook runs in the title pause too. The condition lets that one pass, so
                      // the failure strikes when the trap is already busy and cannot take it.
                      if (r.program.reportRunning) {
                        throw Failure{FailureCode::kGeneralFailure, "clock"};
                      }
                    };
                  },
                  kStatusError},
        NightCase{"BreakDuringTheTitlePause",
                  [](ProgramRig& r) {
                    r.WriteList("C:\\GONE\r\n");
                    // The break comes in the title pause, before the missing folder could be
                    // reported.
                    r.clock.onSleep = [&r] { r.keyboard.breakRequested = true; };
                  },
                  kStatusBreak},
        NightCase{"BreakWinsOverAReport",
                  [](ProgramRig& r) {
                    r.WriteList("C:\\GONE\r\nC:\\AREA\r\n");
                    // Waits until something has been reported, so that both statuses are due at
                    // the same time; the break has to win.
                    r.clock.onSleep = [&r] {
                      if (r.program.reported) r.keyboard.breakRequested = true;
                    };
                  },
                  kStatusBreak}),
    [](const ::testing::TestParamInfo<NightCase>& test) { return std::string(test.param.name); });

// The preview tells the night's status before the night: over the same tree and list it ends
// with the status the run ends with when the scheduler's setting asks for one.
struct TwinCase {
  const char* name;
  // The text written as the list. "-" means that no list is written, while an empty text writes an
  // empty list; both count as reported.
  Text list;  // nothing: no list at all
  // May be null when the common folder with its two files is enough.
  std::function<void(ProgramRig&)> arrange;
  // One expected value for both, the preview and the run.
  int status;
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class PreviewStatusTest : public ::testing::TestWithParam<TwinCase> {};

// Arranges the same tree on two separate rigs, previews one and runs the other, then compares both
// with the expected status. Comparing each with the table, and not just with the other, also
// catches the two being wrong in the same way.
TEST_P(PreviewStatusTest, IsTheStatusTheRunEndsWithWhenAskedForOne) {
  const TwinCase& c = GetParam();
  const auto arranged = [&c](ProgramRig& rig) {
    rig.files.AddDirectory("C:\\AREA");
    rig.files.AddFile("C:\\AREA\\1.MSG");
    rig.files.AddFile("C:\\AREA\\2.MSG");
    // Calling an empty std::function throws, so a case without its own arrangement is passed over.
    if (c.arrange) c.arrange(rig);
    if (c.list != "-") rig.WriteList(c.list);
  };
  ProgramRig preview;
  arranged(preview);
  const int previewed = RunPreview(preview.program);
  ProgramRig run;
  arranged(run);
  // Set for the run alone; the preview gives its status without being asked.
  run.program.exitStatusWanted = true;
  EXPECT_EQ(RunProgram(run.program, {}), c.status);
  EXPECT_EQ(previewed, c.status);
}

// Each row needs a cause that the preview can find without deleting anything, such as a refused
// deletion or a folder that is not there. Breaks and lost output are left to the table for the
// run. A lone line feed counts even inside a comment: ";old\r\n" is clean, ";old\n" is reported.
INSTANTIATE_TEST_SUITE_P(
    Nights, PreviewStatusTest,
    ::testing::Values(
        TwinCase{"AllGood", "C:\\AREA\r\n;old\r\nC:\\BBS\r\n", nullptr, kStatusClean},
        TwinCase{"OnlyComments", ";old areas\r\n\r\n", nullptr, kStatusClean},
        TwinCase{"ALineWithoutAWord", "C:\\AREA\r\n   \r\n", nullptr, kStatusReported},
        TwinCase{"NotAFullPath", "AREA\r\n", nullptr, kStatusReported},
        TwinCase{"AMissingFolder", "C:\\GONE\r\nC:\\AREA\r\n", nullptr, kStatusReported},
        TwinCase{"ARefusedDeletion", "C:\\AREA\r\n",
                 [](ProgramRig& r) { r.files.SetUndeletable("C:\\AREA\\2.MSG"); }, kStatusReported},
        TwinCase{"AReadOnlyFile", "C:\\AREA\r\n",
                 [](ProgramRig& r) { r.files.AddFile("C:\\AREA\\0.MSG", "", 1); }, kStatusReported},
        TwinCase{"AMissingList", "-", nullptr, kStatusReported},
        TwinCase{"AnEmptyList", "", nullptr, kStatusReported},
        TwinCase{"LineFeedsAlone", "C:\\AREA\nC:\\BBS\n", nullptr, kStatusReported},
        TwinCase{"ALineFeedInsideAComment", "; areas\nC:\\AREA\n", nullptr, kStatusReported},
        TwinCase{"ALineFeedInALaterComment", "C:\\AREA\r\n;old\nC:\\BBS\r\n", nullptr,
                 kStatusReported},
        TwinCase{"BrokenInstallation", "C:\\AREA\r\n",
                 [](ProgramRig& r) { r.files.FailOn("Start", FailureCode::kBrokenInstallation); },
                 kStatusError}),
    [](const ::testing::TestParamInfo<TwinCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tovrin
