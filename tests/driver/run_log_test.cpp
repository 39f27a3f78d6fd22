// What a run's log holds beyond the screen's lines: the reason after every report, the counts at
// the end and where a break stopped the run. The screen shows none of it.
#include "driver/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_attributes.h"
#include "support/program_fixture.h"

namespace tovrin {
namespace {

using Lines = std::vector<std::string>;

// A file of the tree, its directory made first.
void Put(MemoryDosFiles& files, const Text& path, const Text& contents = "m",
         std::uint32_t attributes = 0) {
  // The part before the last backslash: "D:\A\1.MSG" gives "D:\A", which is added as a directory.
  // "D:\FILE" gives the bare drive "D:", two characters long, which is skipped because it is no
  // folder to make.
  const Text directory = path.substr(0, path.rfind('\\'));
  if (directory.size() > 2) files.AddDirectory(directory);
  files.AddFile(path, contents, attributes);
}

// Drive C with the home C:\BBS, drive D with the areas.
class RunLogTest : public ProgramTest {
 protected:
  RunLogTest() { files.AddDrive('D'); }

  // The lines only a log keeps that start with "<N>  reason: ".
  Lines Reasons() const {
    Lines reasons;
    for (const std::string& line : console.logLines) {
      if (line.find(">  reason: ") == 2) reasons.push_back(line);
    }
    return reasons;
  }
};

// Each case has one list line at most and so one report. The priority belongs to the expectation:
// a line that names an unusable folder gives <4>, while a line without a word and a list that is
// not there give <3>.
TEST_F(RunLogTest, EveryReportIsFollowedByItsReasonUnderItsPriority) {
  struct Case {
    const char* name;
    std::function<void(MemoryDosFiles&)> tree;
    Text list;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"MissingFolder", [](MemoryDosFiles&) {}, "D:\\GONE\r\n", "<4>  reason: no such folder"},
      {"NotAFolder", [](MemoryDosFiles& f) { Put(f, "D:\\FILE", "x"); }, "D:\\FILE\r\n",
       "<4>  reason: not a folder"},
      {"ReadOnlyFile",
       [](MemoryDosFiles& f) {
         // 1.MSG has no attribute in its way, so the reason has to name 2.MSG, the file that
         // caused the report, and not just the first of the folder.
         Put(f, "D:\\A\\1.MSG", "1");
         Put(f, "D:\\A\\2.MSG", "2", DosAttributes::kReadOnly);
       },
       "D:\\A\r\n", "<4>  reason: file is read-only: 2.MSG"},
      {"ReadOnlyFileSystem",
       [](MemoryDosFiles& f) {
         Put(f, "D:\\A\\1.MSG", "1");
         f.SetWriteProtected('D');
       },
       "D:\\A\r\n", "<4>  reason: read-only file system: 1.MSG"},
      {"FolderNotWritable",
       [](MemoryDosFiles& f) {
         Put(f, "D:\\A\\1.MSG", "1");
         // The file itself has no attribute set: the refusal comes from its folder, yet the reason
         // still names the file.
         f.SetWriteDenied("D:\\A");
       },
       "D:\\A\r\n", "<4>  reason: permission denied: 1.MSG"},
      {"UnreadableAttributes",
       [](MemoryDosFiles& f) {
         Put(f, "D:\\A\\U.MSG", "u");
         f.SetAttributesUnreadable("D:\\A\\U.MSG");
       },
       "D:\\A\r\n", "<4>  reason: the file's attributes cannot be read: U.MSG"},
      {"NotAFullPath", [](MemoryDosFiles&) {}, "MAIL\r\n",
       "<4>  reason: not a full path (a drive letter, a colon, a backslash and the folders)"},
      {"NoWord", [](MemoryDosFiles&) {}, "   \r\n", "<3>  reason: line 1 holds blanks and no word"},
      {"MissingList", [](MemoryDosFiles&) {}, "",
       "<3>  reason: no TOVRIN.BBS in C:\\BBS, where the run started"},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, so that neither files nor log lines carry over. The fixture's own
    // drive D does not reach it, hence the AddDrive below.
    ProgramRig rig;
    rig.files.AddDrive('D');
    c.tree(rig.files);
    // An empty text stands for no list at all, which the MissingList case needs. The NoWord case
    // holds blanks and a line end, so its list is written.
    if (!c.list.empty()) rig.WriteList(c.list);
    rig.RunTovrin();
    Lines reasons;
    for (const std::string& line : rig.console.logLines) {
      // "<N" fills positions 0 and 1, so a match at 2 means a priority of one digit at the very
      // start of the line.
      if (line.find(">  reason: ") == 2) reasons.push_back(line);
    }
    // Whole vectors are compared: a second reason fails the case just as a missing one does.
    EXPECT_EQ(reasons, Lines{c.reason}) << c.name;
  }
}

TEST_F(RunLogTest, AListWithLineFeedsAloneSaysWhyNothingWasDone) {
  Put(files, "D:\\NET\\1.MSG", "1");
  WriteList("; areas\nD:\\NET\n");
  RunTovrin();
  ASSERT_FALSE(console.logLines.empty());
  const std::string& first = console.logLines.front();
  EXPECT_EQ(first.rfind("<4>  line 1 holds line feeds without carriage returns", 0), 0u) << first;
  EXPECT_NE(first.find("passed over as a comment: nothing in it was done"), std::string::npos);
  EXPECT_TRUE(files.Exists("D:\\NET\\1.MSG"));
  // Nothing is reported and nothing is kept, yet the counts come under <4> here, not under the <6>
  // of a clean run.
  EXPECT_EQ(console.logLines.back(),
            "<4>tovrin: 1 line, 0 folders emptied, 0 files deleted, 0 kept, 0 left after a stop, "
            "0 lines reported");
}

// The counts, against a tree whose files the test counts as it makes them.
TEST_F(RunLogTest, TheCountsAreThoseOfTheTree) {
  int deleted = 0;
  int hidden = 0;
  int left = 0;
  const auto file = [&](const Text& path, std::uint32_t attributes = 0) {
    Put(files, path, "m", attributes);
  };
  // 1,200 files here, 3 in SMALL and 1 in STOP make 1,204, enough for the counts to need a
  // thousands separator.
  for (int i = 0; i < 1200; ++i, ++deleted) file("D:\\BIG\\" + std::to_string(i) + ".MSG");
  for (int i = 0; i < 3; ++i, ++deleted) file("D:\\SMALL\\" + std::to_string(i) + ".MSG");
  // Hidden and system files are kept without stopping the deletion, so SMALL still counts as
  // emptied.
  file("D:\\SMALL\\H.MSG", DosAttributes::kHidden);
  ++hidden;
  file("D:\\SMALL\\S.MSG", DosAttributes::kSystem);
  ++hidden;
  // A stop: one deleted before it, the read-only file, then the rest left.
  file("D:\\STOP\\A.MSG");
  ++deleted;
  file("D:\\STOP\\R.MSG", DosAttributes::kReadOnly);
  for (int i = 0; i < 5; ++i, ++left) file("D:\\STOP\\Z" + std::to_string(i) + ".MSG");
  files.AddDirectory("D:\\EMPTY");
  // Six lines, the note included. Emptied are BIG and SMALL: STOP was cut short, EMPTY had nothing
  // to delete and GONE is missing. The two reported are STOP and GONE, and the three kept are
  // H.MSG, S.MSG and R.MSG.
  WriteList("D:\\BIG\r\n; note\r\nD:\\SMALL\r\nD:\\STOP\r\nD:\\EMPTY\r\nD:\\GONE\r\n");
  RunTovrin();
  // The expected text below spells out 1,204, so the tree has to agree with it first.
  ASSERT_EQ(deleted, 1204);
  EXPECT_EQ(console.logLines.back(),
            "<4>tovrin: 6 lines, 2 folders emptied, 1,204 files deleted, 3 kept (1 read-only, " +
                std::to_string(hidden) + " hidden or system), " + std::to_string(left) +
                " left after a stop, 2 lines reported");
  // R.MSG itself and the five files after it: 1 + 5 = 6.
  EXPECT_EQ(files.FileNames("D:\\STOP").size(), 1u + left);
}

TEST_F(RunLogTest, ACleanRunsCountsAreInformation) {
  Put(files, "D:\\NET\\1.MSG", "1");
  WriteList("D:\\NET\r\n");
  RunTovrin();
  // The whole log is compared, so a run without reports adds the counts and no other line, under
  // <6>.
  EXPECT_EQ(console.logLines,
            Lines{"<6>tovrin: 1 line, 1 folder emptied, 1 file deleted, 0 kept, 0 left after a "
                  "stop, 0 lines reported"});
}

TEST_F(RunLogTest, ABreakEndsTheLogWithWhereItStopped) {
  struct Case {
    std::size_t pause;  // the break comes during this pause (from 1)
    std::string stopped;
  };
  // The break is acted on at the next text: the first line's, the third's, the fourth's. The
  // line it stops after is the last one finished.
  for (const Case& c : {Case{1, "<4>tovrin: stopped by SIGTERM before the first line"},
                        Case{2, "<4>tovrin: stopped by SIGTERM after line 2 (;)"},
                        Case{3, "<4>tovrin: stopped by SIGTERM after line 3 (d:\\b  x)"},
                        Case{4, "<4>tovrin: stopped by SIGTERM after line 4 (D:\\C)"}}) {
    ProgramRig rig;
    rig.files.AddDrive('D');
    Put(rig.files, "D:\\A\\1.MSG", "1");
    Put(rig.files, "D:\\B\\2.MSG", "2");
    Put(rig.files, "D:\\C\\3.MSG", "3");
    rig.WriteList("D:\\A\r\n;\r\nd:\\b  x\r\nD:\\C\r\n");
    rig.clock.onSleep = [&] {
      if (rig.clock.pausesInTicks.size() == c.pause) rig.keyboard.breakRequested = true;
    };
    rig.RunTovrin();
    // Must stay an assertion that ends the test: with fewer than two lines the size() - 2 below
    // would wrap round and index outside the vector.
    ASSERT_GE(rig.console.logLines.size(), 2u);
    EXPECT_EQ(rig.console.logLines.back(), c.stopped);
    EXPECT_EQ(rig.console.logLines[rig.console.logLines.size() - 2].rfind("<4>tovrin: ", 0), 0u)
        << "the counts, before it";
  }
}

TEST_F(RunLogTest, AFinishedRunHasNoStoppedLine) {
  Put(files, "D:\\A\\1.MSG", "1");
  WriteList("D:\\A\r\n");
  // A break during the closing pause, after every line is done.
  clock.onSleep = [&] {
    // With one folder line the pauses are the title's, the line's and the closing one, so the
    // third comes when no work is left to stop.
    if (clock.pausesInTicks.size() == 3) keyboard.breakRequested = true;
  };
  RunTovrin();
  // One line, the counts: a stopped line would make it two.
  ASSERT_EQ(console.logLines.size(), 1u);
  EXPECT_EQ(console.logLines[0].rfind("<6>tovrin: 1 line, 1 folder emptied", 0), 0u);
}

TEST(RunTallyTest, NumbersAreGroupedAndSingularWhereOne) {
  RunTally tally;
  tally.LineRead();
  tally.FolderEntered();
  // Seven digits, so that both separators of 1,234,567 are tested.
  for (int i = 0; i < 1234567; ++i) tally.Met("A.MSG", FileVerdict::kDeleted);
  // A file in use is kept as "other" and also ends the folder, which is why the summary has 0
  // folders emptied despite all the deletions. The file not reached is counted as left, not as
  // kept.
  tally.Met("B.MSG", FileVerdict::kInUse);
  tally.Met("C.MSG", FileVerdict::kNotReached);
  tally.Reported();
  EXPECT_EQ(tally.Summary(false),
            "tovrin: 1 line, 0 folders emptied, 1,234,567 files deleted, 1 kept (1 other), 1 left "
            "after a stop, 1 line reported");
  // The same tally, worded as a preview: true changes the verbs to "would", while the numbers and
  // the lines read and reported stay as they are.
  EXPECT_EQ(tally.Summary(true),
            "tovrin: 1 line, would empty 0 folders, would delete 1,234,567 files, would keep 1 (1 "
            "other), would leave 1 after a stop, 1 line reported");
}

// Each verdict after a deleted file: where it is counted, and whether the folder still counts as
// emptied (a stop keeps it from that; a file the deletion goes on past does not).
TEST(RunTallyTest, EveryVerdictIsCountedAsWhatBecameOfTheFile) {
  struct Case {
    FileVerdict verdict;
    const char* counts;
  };
  // The two differ only in the folder: kOther is for verdicts that stop the deletion, kPassed for
  // entries it goes on past.
  const char* const kOther = "0 folders emptied, 1 file deleted, 1 kept (1 other), 0 left";
  const char* const kPassed = "1 folder emptied, 1 file deleted, 1 kept (1 other), 0 left";
  for (const Case& c : {
           Case{FileVerdict::kDeleted, "1 folder emptied, 2 files deleted, 0 kept, 0 left"},
           Case{FileVerdict::kDeletedUnlessRefused,
                "1 folder emptied, 2 files deleted, 0 kept, 0 left"},
           Case{FileVerdict::kHidden,
                "1 folder emptied, 1 file deleted, 1 kept (1 hidden or system), 0 left"},
           Case{FileVerdict::kSystem,
                "1 folder emptied, 1 file deleted, 1 kept (1 hidden or system), 0 left"},
           Case{FileVerdict::kReadOnly,
                "0 folders emptied, 1 file deleted, 1 kept (1 read-only), 0 left"},
           Case{FileVerdict::kAttributesUnreadable,
                "0 folders emptied, 1 file deleted, 1 kept (1 unreadable), 0 left"},
           Case{FileVerdict::kInUse, kOther},
           Case{FileVerdict::kRefused, kOther},
           Case{FileVerdict::kFolderNotWritable, kOther},
           Case{FileVerdict::kReadOnlyFileSystem, kOther},
           Case{FileVerdict::kImmutable, kOther},
           Case{FileVerdict::kAppendOnly, kOther},
           Case{FileVerdict::kFolderImmutable, kOther},
           Case{FileVerdict::kFolderAppendOnly, kOther},
           Case{FileVerdict::kPassedOverFolder, kPassed},
           Case{FileVerdict::kPassedOverLink, kPassed},
           Case{FileVerdict::kPassedOverFifo, kPassed},
           Case{FileVerdict::kPassedOverDevice, kPassed},
           Case{FileVerdict::kPassedOverSocket, kPassed},
           Case{FileVerdict::kPassedOverNotAFile, kPassed},
       }) {
    RunTally tally;
    tally.LineRead();
    tally.FolderEntered();
    // A folder counts as emptied only when something in it was deleted. This file sees to that, so
    // a 0 in the summary can come only from the verdict under test.
    tally.Met("1.MSG", FileVerdict::kDeleted);
    tally.Met("2.MSG", c.verdict);
    // No call closes the folder: Summary counts the one still open. Each counts text ends at "0
    // left", and the rest of the sentence is joined on here.
    EXPECT_EQ(tally.Summary(false),
              "tovrin: 1 line, " + std::string(c.counts) + " after a stop, 0 lines reported")
        << static_cast<int>(c.verdict);
  }
}

}  // namespace
}  // namespace tovrin
