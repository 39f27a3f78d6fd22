/*
 * Runs the whole program over in-memory drives to check which files a purge deletes, what it
 * prints and how it carries on after a line that fails. A test lays out files, writes the list,
 * may plant a fault, runs the program and then reads back the screen, the files left and the
 * recorded calls, tones and pauses. Everything is set before the run, the clock included, since
 * its time seeds the colours and notes. A listed directory becomes the current one while it is
 * purged, so many tests end by checking that the run came home.
 */
#include <gtest/gtest.h>


#include "platform/dos/dos_attributes.h"
#include "platform/failure.h"
#include "support/program_fixture.h"
#include "support/random_draws.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;

// Home is C:\BBS and most directories to purge lie on D, so a list line usually takes the run off
// its drive and back again.
class PurgeTest : public ProgramTest {
 protected:
  PurgeTest() {
    files.AddDrive('D');
    files.AddDirectory("D:\\MAIL\\NET");
    files.AddDirectory("D:\\EMPTY");
    files.AddFile("C:\\BBS\\HOME.MSG", "keep");  // the home directory's own messages
    // A fixed time makes the colours and notes repeat; Draws works them out again from this same
    // value.
    clock.sinceMidnight = std::chrono::hours(9);
  }

  // The colour and note the run draws for the n-th directory with messages (from 0).
  std::pair<int, int> Draws(int n) const { return DrawsAt(clock.sinceMidnight, n); }

  // The rows between the title screen and the closing lines.
  std::vector<std::string> Body() const {
    auto rows = Rows();
    // The title takes two rows, so the first row of the result is screen row 3, which the colour
    // checks read.
    rows.erase(rows.begin(), rows.begin() + 2);
    // The closing is three rows with the thanks in the middle. It is cut only when found, so a run
    // that ended without it keeps its last rows in the result.
    if (rows.size() >= 3 && rows[rows.size() - 2] == "Thank you for using Tovrin v1.00") {
      rows.erase(rows.end() - 3, rows.end());
    }
    return rows;
  }

  // The two files are HOME.MSG and the list. Drive and directory are checked too, since a run that
  // deleted nothing at home may still have ended somewhere else.
  bool HomeUntouched() const {
    return files.Exists("C:\\BBS\\HOME.MSG") && files.FileNames("C:\\BBS").size() == 2 &&
           files.CurrentDrive() == 'C' && files.CurrentDirectoryOf('C') == "C:\\BBS";
  }
};

TEST_F(PurgeTest, DeletesOrdinaryMessageFilesOnly) {
  files.AddFile("D:\\MAIL\\1.MSG", "a");
  files.AddFile("D:\\MAIL\\two.msg", "b");
  files.AddFile("D:\\MAIL\\Three.Msg", "c");
  files.AddFile("D:\\MAIL\\NOTE.TXT", "d");
  // Ends in .MSG, yet *.MSG must not match a name that begins with a dot.
  files.AddFile("D:\\MAIL\\.DOT.MSG", "e");
  files.AddFile("D:\\MAIL\\HIDDEN.MSG", "f", DosAttributes::kHidden);
  files.AddFile("D:\\MAIL\\SYSTEM.MSG", "g", DosAttributes::kSystem);
  // The archive bit doesn't shield a file, unlike the hidden and system bits above, which keep it
  // from being matched.
  files.AddFile("D:\\MAIL\\ARCHIVE.MSG", "h", DosAttributes::kArchive);
  WriteList("D:\\MAIL\r\n");
  RunTovrin({"/s"});

  EXPECT_EQ(Body(), std::vector<std::string>{"Kropping *.MSG files in D:\\MAIL"});
  const auto [colour, note] = Draws(0);
  EXPECT_EQ(program.purgeColour, colour);
  EXPECT_EQ(program.noteNumber, note);
  EXPECT_EQ(console.ColourAt(3, 1), colour);
  EXPECT_EQ(files.FileNames("D:\\MAIL"),
            (std::vector<Text>{"NOTE.TXT", ".DOT.MSG", "HIDDEN.MSG", "SYSTEM.MSG"}));
  ASSERT_EQ(speaker.tones.size(), 1u);
  EXPECT_DOUBLE_EQ(speaker.tones[0].hz, NoteFrequency(note));
  EXPECT_EQ(Pauses()[2], 4);  // after the note
  EXPECT_TRUE(HomeUntouched());
  EXPECT_EQ(CallsNamed("SelectDrive"),
            (std::vector<std::string>{"SelectDrive(D)", "SelectDrive(C)"}));
}

TEST_F(PurgeTest, DirectoryWithoutMessagesDrawsNothingAndSoundsNothing) {
  files.AddFile("D:\\EMPTY\\.H.MSG", "", 0);
  files.AddFile("D:\\EMPTY\\S.MSG", "", DosAttributes::kSystem);
  WriteList("D:\\EMPTY\r\n");
  RunTovrin({"s"});
  EXPECT_EQ(Body(), std::vector<std::string>{"No *.MSG files to Krop in D:\\EMPTY"});
  EXPECT_EQ(console.ColourAt(3, 1), 10);
  EXPECT_TRUE(speaker.tones.empty());
  // Both values still being zero shows that nothing was drawn, so an empty directory doesn't shift
  // the colours of those after it.
  EXPECT_EQ(program.purgeColour, 0);
  EXPECT_EQ(program.noteNumber, 0);
  // Whole ticks: the 4 in the middle belongs to the one list line, the 18s to the start and the
  // end of the run.
  EXPECT_EQ(Pauses(), (std::vector<double>{18, 4, 18}));
  EXPECT_TRUE(CallsNamed("DeleteMatchingFiles(*").empty());
  EXPECT_EQ(files.FileNames("D:\\EMPTY").size(), 2u);
}

TEST_F(PurgeTest, StopsAtAReadOnlyFileAndStillGoesHome) {
  files.AddFile("D:\\MAIL\\A.MSG");
  files.AddFile("D:\\MAIL\\R.MSG", "", DosAttributes::kReadOnly);
  files.AddFile("D:\\MAIL\\Z.MSG");
  WriteList("D:\\MAIL\r\nD:\\EMPTY\r\n");
  RunTovrin();
  EXPECT_EQ(Body(),
            (std::vector<std::string>{"Kropping *.MSG files in D:\\MAIL",
                                      "D:\\MAIL doesn't appear to be a valid directory.", kReport2,
                                      "", "No *.MSG files to Krop in D:\\EMPTY"}));
  // A.MSG was deleted before R.MSG stopped the deletion and is not put back; Z.MSG was never
  // reached.
  EXPECT_EQ(files.FileNames("D:\\MAIL"), (std::vector<Text>{"R.MSG", "Z.MSG"}));
  // The failed line takes 36 ticks for its report and then the usual 4; the second 4 is for
  // D:\EMPTY.
  EXPECT_EQ(Pauses(), (std::vector<double>{18, 36, 4, 4, 18}));
  EXPECT_TRUE(HomeUntouched());
}

// A file whose DOS attributes are not known may be hidden or system for all the program knows:
// the line says message files are there, the deletion stops at it, the trap reports the line,
// and it stays with the files after it.
class UnknownAttributesTest : public PurgeTest {
 protected:
  UnknownAttributesTest() {
    files.AddFile("D:\\EMPTY\\A.MSG");
    files.AddFile("D:\\EMPTY\\UNKNOWN.MSG", "message");
    files.AddFile("D:\\EMPTY\\Z.MSG");
  }
  // Writes the list and runs, so the attribute trouble must be set up before the call. A.MSG is
  // ordinary and comes first, so it is gone by the time the deletion stops at UNKNOWN.MSG.
  void RunAndExpectTheLineReported() {
    WriteList("D:\\EMPTY\r\n");
    RunTovrin();
    EXPECT_EQ(Body(), (std::vector<std::string>{"Kropping *.MSG files in D:\\EMPTY",
                                                "D:\\EMPTY doesn't appear to be a valid directory.",
                                                kReport2, ""}));
    EXPECT_EQ(files.FileNames("D:\\EMPTY"), (std::vector<Text>{"UNKNOWN.MSG", "Z.MSG"}));
    EXPECT_EQ(files.Contents("D:\\EMPTY\\UNKNOWN.MSG"), "message");
    EXPECT_TRUE(HomeUntouched());
  }
};

TEST_F(UnknownAttributesTest, AttributesThatCannotBeRead) {
  files.SetAttributesUnreadable("D:\\EMPTY\\UNKNOWN.MSG");
  RunAndExpectTheLineReported();
}

TEST_F(UnknownAttributesTest, AttributesThatCannotBeDecoded) {
  // The space after 0x2 is what spoils the value. A plain 0x2 means hidden, and the file would
  // then be passed over without a report.
  files.SetDosAttribValue("D:\\EMPTY\\UNKNOWN.MSG", "0x2 ");
  RunAndExpectTheLineReported();
}

TEST_F(UnknownAttributesTest, AnAttributeReadThatSaysTheFileIsGoneWhileItIsThere) {
  files.SetAttributesSayGone("D:\\EMPTY\\UNKNOWN.MSG");
  RunAndExpectTheLineReported();
}

TEST_F(UnknownAttributesTest, IsNeverTakenForNoMessageFiles) {
  files.SetAttributesUnreadable("D:\\EMPTY\\UNKNOWN.MSG");
  files.SetDosAttribValue("D:\\EMPTY\\A.MSG", "0x2");  // hidden and system files are not
  files.SetDosAttribValue("D:\\EMPTY\\Z.MSG", "0x4");  // found at all
  WriteList("D:\\EMPTY\r\n");
  RunTovrin();
  // With A.MSG hidden and Z.MSG a system file, only UNKNOWN.MSG can bring this line about.
  EXPECT_EQ(Body()[0], "Kropping *.MSG files in D:\\EMPTY");
  EXPECT_EQ(files.FileNames("D:\\EMPTY").size(), 3u);
}

TEST_F(PurgeTest, SameSeedSameColoursWithAndWithoutSound) {
  for (const char* dir : {"D:\\MAIL", "D:\\MAIL\\NET"}) {
    files.AddFile(Text(dir) + "\\X.MSG");
  }
  WriteList("D:\\MAIL\r\nD:\\MAIL\\NET\r\n");
  RunTovrin({"S"});
  const std::vector<int> withSound = {console.ColourAt(3, 1), console.ColourAt(4, 1)};
  ASSERT_EQ(speaker.tones.size(), 2u);
  EXPECT_EQ(speaker.tones[0].hz, NoteFrequency(Draws(0).second));
  EXPECT_EQ(speaker.tones[1].hz, NoteFrequency(Draws(1).second));

  // A rig of its own, since the first run has already used up its generator, screen and files. The
  // drive, list and time must match the first run for the colours to be comparable.
  ProgramRig quiet;  // a second run from the same seed, without the switch
  quiet.files.AddDrive('D');
  quiet.files.AddDirectory("D:\\MAIL\\NET");
  for (const char* dir : {"D:\\MAIL", "D:\\MAIL\\NET"}) quiet.files.AddFile(Text(dir) + "\\X.MSG");
  quiet.files.AddFile("C:\\BBS\\TOVRIN.BBS", "D:\\MAIL\r\nD:\\MAIL\\NET\r\n");
  quiet.clock.sinceMidnight = clock.sinceMidnight;
  RunProgram(quiet.program, {});
  EXPECT_EQ(withSound,
            (std::vector<int>{quiet.console.ColourAt(3, 1), quiet.console.ColourAt(4, 1)}));
  // The quiet run must draw a note for the first directory even though it plays none. If it
  // skipped that draw, the second colour would come from another place in the sequence.
  EXPECT_EQ(withSound, (std::vector<int>{Draws(0).first, Draws(1).first}));
  EXPECT_TRUE(quiet.speaker.tones.empty());
}

struct BadEntryCase {
  const char* name;
  Text line;
  Text shown;  // the list line as reported
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one PurgeTest already has.
class BadEntryTest : public PurgeTest, public ::testing::WithParamInterface<BadEntryCase> {};

TEST_P(BadEntryTest, IsReportedAndNothingIsSearchedOrDeleted) {
  const BadEntryCase& c = GetParam();
  // Bait for entries read too generously: D:\..\MAIL folded to D:\MAIL, or D:\MA* expanded, would
  // cost the first of these files.
  files.AddFile("D:\\MAIL\\X.MSG");
  files.AddFile("D:\\X.MSG");
  files.AddFile("C:\\X.MSG");
  // The good line after the bad one shows that the run goes on once the report is made.
  WriteList(c.line + "\r\nD:\\EMPTY\r\n");
  RunTovrin();
  EXPECT_EQ(Body(),
            (std::vector<std::string>{c.shown + " doesn't appear to be a valid directory.",
                                      kReport2, "", "No *.MSG files to Krop in D:\\EMPTY"}));
  EXPECT_EQ(CallsNamed("FirstMatchingFile").size(), 1u);  // for D:\EMPTY only
  EXPECT_TRUE(CallsNamed("DeleteMatchingFiles(*").empty());
  EXPECT_TRUE(files.Exists("D:\\MAIL\\X.MSG"));
  EXPECT_TRUE(files.Exists("D:\\X.MSG"));
  EXPECT_TRUE(files.Exists("C:\\X.MSG"));
  // Matters most for the entries \BBS and "." here: taken as paths, they would lead to the home
  // directory and its HOME.MSG.
  EXPECT_TRUE(HomeUntouched());
}

// The entry ends at the first space, so "D: OLD\" is the drive alone. The report shows the whole
// line, less its final backslash.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadEntryTest,
    ::testing::Values(BadEntryCase{"Missing", "D:\\GONE", "D:\\GONE"},
                      BadEntryCase{"DriveNotPresent", "Q:\\MAIL", "Q:\\MAIL"},
                      BadEntryCase{"NoLetter", "1:\\MAIL", "1:\\MAIL"},
                      BadEntryCase{"Wildcard", "D:\\MA*", "D:\\MA*"},
                      BadEntryCase{"AboveTheRoot", "D:\\..\\MAIL", "D:\\..\\MAIL"},
                      BadEntryCase{"DriveAlone", "D:", "D:"},
                      BadEntryCase{"DriveAloneWithAWordAfter", "D: OLD\\", "D: OLD"},
                      BadEntryCase{"RelativeToDrive", "D:MAIL", "D:MAIL"},
                      BadEntryCase{"FromTheRoot", "\\BBS", "\\BBS"},
                      BadEntryCase{"Relative", "BBS", "BBS"}, BadEntryCase{"Dot", ".", "."}),
    [](const auto& tpi) { return tpi.param.name; });

TEST_F(PurgeTest, ListedRootIsTheRoot) {
  files.AddFile("D:\\ROOT.MSG");
  files.AddFile("D:\\MAIL\\DEEP.MSG");
  WriteList("D:\\MAIL\\NET\r\nD:\\\r\n");  // D's current directory is D:\MAIL\NET by then
  RunTovrin();
  EXPECT_EQ(Body(), (std::vector<std::string>{"No *.MSG files to Krop in D:\\MAIL\\NET",
                                              "Kropping *.MSG files in D:"}));
  EXPECT_FALSE(files.Exists("D:\\ROOT.MSG"));
  EXPECT_TRUE(files.Exists("D:\\MAIL\\DEEP.MSG"));
  EXPECT_EQ(files.CurrentDirectoryOf('D'), "D:\\");
}

TEST_F(PurgeTest, HomeDriveInLowerCaseNeedsNoDriveChange) {
  files.AddDirectory("C:\\BBS\\AREA");
  files.AddFile("C:\\BBS\\AREA\\A.MSG");
  WriteList("c:\\bbs\\area\r\n");
  RunTovrin();
  EXPECT_EQ(Body(), std::vector<std::string>{"Kropping *.MSG files in c:\\bbs\\area"});
  // The listed c: must be matched with the home drive C whatever its case; otherwise a needless
  // change of drive would be recorded.
  EXPECT_TRUE(CallsNamed("SelectDrive").empty());
  EXPECT_FALSE(files.Exists("C:\\BBS\\AREA\\A.MSG"));
  EXPECT_TRUE(HomeUntouched());
}

TEST_F(PurgeTest, OtherDriveKeepsTheListedDirectoryAsItsCurrentOne) {
  WriteList("  d:\\mail\\net OLD\r\n");
  RunTovrin();
  EXPECT_EQ(Body(), std::vector<std::string>{"No *.MSG files to Krop in   d:\\mail\\net OLD"});
  // The screen shows the line as written, but the target leaves out the leading spaces and the
  // word after the path. The drive letter is kept in upper case, the path as typed.
  EXPECT_EQ(program.targetDir, "d:\\mail\\net");
  EXPECT_EQ(program.targetDrive, "D");
  // Going home selects C again but leaves D's own current directory where the line put it.
  EXPECT_EQ(files.CurrentDirectoryOf('D'), "D:\\MAIL\\NET");
  EXPECT_TRUE(HomeUntouched());
  EXPECT_EQ(program.wordList, std::vector<Text>{""});
}

TEST_F(PurgeTest, DriveNotReadyIsReported) {
  files.SetDriveNotReady('D');
  WriteList("D:\\MAIL\r\n");
  RunTovrin();
  EXPECT_EQ(Body(), (std::vector<std::string>{"D:\\MAIL doesn't appear to be a valid directory.",
                                              kReport2, ""}));
  EXPECT_TRUE(HomeUntouched());
}

TEST_F(PurgeTest, FailedReturnHomeIsReportedAndTheNextLineGoesOn) {
  WriteList("D:\\EMPTY\r\nD:\\MAIL\\NET\r\n");
  faults.FailOperation("ChangeDirectory", 2, FailureCode::kPathNotFound);  // the first way back
  RunTovrin();
  // The search of D:\EMPTY was over before the way back failed, so that line has both its own text
  // and a report.
  EXPECT_EQ(Body(),
            (std::vector<std::string>{"No *.MSG files to Krop in D:\\EMPTY",
                                      "D:\\EMPTY doesn't appear to be a valid directory.", kReport2,
                                      "", "No *.MSG files to Krop in D:\\MAIL\\NET"}));
  EXPECT_TRUE(HomeUntouched());
}

TEST_F(PurgeTest, AfterAFailedDriveChangeHomeTheNextHomeLineSelectsItsDrive) {
  files.AddDirectory("C:\\AREA");
  files.AddFile("C:\\AREA\\1.MSG");
  files.AddFile("D:\\MAIL\\NET\\KEEP.MSG", "not listed on the second line");
  WriteList("D:\\MAIL\\NET\\EMPTY\r\nC:\\AREA\r\n");
  files.AddDirectory("D:\\MAIL\\NET\\EMPTY");
  faults.FailOperation("SelectDrive", 2, FailureCode::kInvalidDrive);  // the way back to C
  RunTovrin();
  // Drive D is still current when the second line begins. If the drive change were skipped because
  // C is the home drive, the search would run on D and this file would stay.
  EXPECT_FALSE(files.Exists("C:\\AREA\\1.MSG"));
  EXPECT_TRUE(files.Exists("D:\\MAIL\\NET\\KEEP.MSG"));
  EXPECT_EQ(files.CurrentDrive(), 'C');
  EXPECT_TRUE(HomeUntouched());
}

TEST_F(PurgeTest, ADirectoryThatCannotBeReadIsReportedNeverShownEmpty) {
  files.AddFile("D:\\MAIL\\1.MSG");
  faults.FailOperation("FirstMatchingFile", 1, FailureCode::kAccessDenied);
  WriteList("D:\\MAIL\r\nD:\\EMPTY\r\n");
  RunTovrin();
  // A refused search must not count as finding nothing: neither the "No *.MSG" text nor a deletion
  // may follow it.
  EXPECT_EQ(Body(),
            (std::vector<std::string>{"D:\\MAIL doesn't appear to be a valid directory.", kReport2,
                                      "", "No *.MSG files to Krop in D:\\EMPTY"}));
  EXPECT_TRUE(files.Exists("D:\\MAIL\\1.MSG"));
  EXPECT_TRUE(CallsNamed("DeleteMatchingFiles").empty());
  EXPECT_TRUE(HomeUntouched());
}

TEST_F(PurgeTest, MessagesGoneBeforeTheDeletionAreReported) {
  files.AddFile("D:\\MAIL\\A.MSG");
  // The search still finds A.MSG and prints its line; only then does the deletion say that nothing
  // is there, as if the file had gone in between.
  faults.FailOperation("DeleteMatchingFiles", 1, FailureCode::kFileNotFound);
  WriteList("D:\\MAIL\r\n");
  RunTovrin();
  EXPECT_EQ(Body(), (std::vector<std::string>{"Kropping *.MSG files in D:\\MAIL",
                                              "D:\\MAIL doesn't appear to be a valid directory.",
                                              kReport2, ""}));
}

}  // namespace
}  // namespace tovrin
