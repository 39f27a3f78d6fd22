/*
 * Runs the whole program over test doubles and checks how it treats its list file: which
 * directories go to the purge, what the screen shows, and whether the list ends up closed, kept or
 * deleted. A test puts the list and any faults in place, calls RunTovrin, then looks at the
 * recorded calls, rows, pauses and tones. Setup has to come before RunTovrin, which plays the run
 * to its end. Expected screens are put together from the same few blocks of rows, so a changed
 * text or blank row shows up in many tests at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/dos/dos_attributes.h"
#include "platform/failure.h"
#include "support/program_fixture.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;

// The three rows of one failure report, the blank row after it included. The text starts with the
// list line current at the time, so Report("") stands for a failure before any line was read, and
// its first row then begins with a blank.
std::vector<std::string> Report(const std::string& line) {
  return {line + " doesn't appear to be a valid directory.", kReport2, ""};
}

// Joins blocks of rows in order. An empty block adds nothing, which lets a case leave out its body
// or the closing lines.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Two rows, so whatever follows the title starts at screen row 3; the colour checks below count on
// that.
const std::vector<std::string> kBanner = {kTitle, ""};
const std::vector<std::string> kFarewell = {"", kThanks, kNotice};

// A program over the doubles with drive D and D:\MAIL\NET.
struct ListRig : ProgramRig {
  ListRig() {
    files.AddDrive('D');
    files.AddDirectory("D:\\MAIL\\NET");
  }

  // The directories the purge was asked to enter, in order (the returns home left out).
  std::vector<std::string> Entered() const {
    // Calls are recorded as text, and the argument is cut out of it. "ChangeDirectory(" has 16
    // characters, and 17 counts the closing bracket too: "ChangeDirectory(D:\MAIL)" is 24 long, so
    // 7 characters from position 16 give D:\MAIL.
    std::vector<std::string> out;
    for (const std::string& call : CallsNamed("ChangeDirectory(")) {
      // The filter goes by the path alone, so a list that named C:\BBS itself would not show up
      // here either.
      if (call != "ChangeDirectory(C:\\BBS)") out.push_back(call.substr(16, call.size() - 17));
    }
    return out;
  }
};

// The rig is kept apart from the gtest fixture so that a test can also build several rigs of its
// own, as ListLengthTest does for its cases.
class ListTest : public ::testing::Test, public ListRig {};

// entered and body can differ for the same line: the purge gets the first word, while the screen
// shows the line with its leading blanks and further words. "D:\MAIL OLD" enters D:\MAIL but is
// shown in full.
struct ListCase {
  const char* name;
  Text contents;
  std::vector<std::string> entered;  // the directories handed to the purge
  std::vector<std::string> body;     // the screen between title and closing lines
  bool farewell;                     // false when the list stops the run
};

class ListLinesTest : public ListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListLinesTest, HandsEachDirectoryLineOn) {
  const ListCase& c = GetParam();
  WriteList(c.contents);
  RunTovrin();
  EXPECT_EQ(Entered(), c.entered);
  EXPECT_EQ(Rows(), Concat({kBanner, c.body, c.farewell ? kFarewell : std::vector<std::string>{}}));
  // This holds for the cases that stop the run as well: the list has to be closed on that way out
  // too.
  EXPECT_FALSE(files.FileIsOpen());
  EXPECT_EQ(files.Contents("C:\\BBS\\TOVRIN.BBS"), c.contents);  // the list is never changed
}

// One trailing backslash is taken off, and only when it is the last character, so a blank after it
// keeps it. An empty line is passed over, but a line of blanks, or a lone backslash that becomes
// empty once removed, has no first word and stops the run without the closing lines. In
// CtrlZInsideALine the literal is split after \x1a because the D that follows is a hex digit and
// would otherwise become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListLinesTest,
    ::testing::Values(
        ListCase{"CrLf",
                 "D:\\MAIL\r\nD:\\MAIL\\NET\r\n",
                 {"D:\\MAIL", "D:\\MAIL\\NET"},
                 {kNone + "D:\\MAIL", kNone + "D:\\MAIL\\NET"},
                 true},
        ListCase{"CrAlone",
                 "D:\\MAIL\rD:\\MAIL\\NET\r",
                 {"D:\\MAIL", "D:\\MAIL\\NET"},
                 {kNone + "D:\\MAIL", kNone + "D:\\MAIL\\NET"},
                 true},
        ListCase{"NoFinalLineEnd",
                 "D:\\MAIL\r\nD:\\MAIL\\NET",
                 {"D:\\MAIL", "D:\\MAIL\\NET"},
                 {kNone + "D:\\MAIL", kNone + "D:\\MAIL\\NET"},
                 true},
        ListCase{"TrailingBackslashRemoved",
                 "D:\\MAIL\\NET\\\r\n",
                 {"D:\\MAIL\\NET"},
                 {kNone + "D:\\MAIL\\NET"},
                 true},
        ListCase{"TwoBackslashesKeepOne",
                 "D:\\MAIL\\\\\r\n",
                 {"D:\\MAIL\\"},
                 {kNone + "D:\\MAIL\\"},
                 true},
        ListCase{"BackslashThenBlankKept",
                 "D:\\MAIL\\ \r\n",
                 {"D:\\MAIL\\"},
                 {kNone + "D:\\MAIL\\"},
                 true},
        ListCase{"CommentAndEmptyPassedOver",
                 ";old areas\r\n\r\nD:\\MAIL\r\n",
                 {"D:\\MAIL"},
                 {kNone + "D:\\MAIL"},
                 true},
        ListCase{
            "LeadingBlanksShown", "  D:\\MAIL\r\n", {"D:\\MAIL"}, {kNone + "  D:\\MAIL"}, true},
        ListCase{"FurtherWordsIgnored",
                 "D:\\MAIL OLD\r\n",
                 {"D:\\MAIL"},
                 {kNone + "D:\\MAIL OLD"},
                 true},
        ListCase{"BlankBeforeSemicolonIsNoComment", " ;old\r\n", {}, Report(" ;old"), true},
        ListCase{"CtrlZAloneEndsTheFile", "\x1a", {}, {}, true},
        ListCase{"CtrlZInsideALine",
                 "D:\\MAIL\x1a"
                 "D:\\MAIL\\NET\r\nD:\\X\r\n",
                 {"D:\\MAIL"},
                 {kNone + "D:\\MAIL"},
                 true},
        ListCase{"OnlyALineEnd", "\r\n", {}, {}, true},
        ListCase{"OnlyCommentsAndEmptyLines", ";a\r\n\r\n;b\r\n\r\n", {}, {}, true},
        ListCase{"LineFeedsAloneMakeOneCommentLine", ";x\nD:\\MAIL\n", {}, {}, true},
        ListCase{"BlanksOnlyStopTheRun",
                 "D:\\MAIL\r\n   \r\nD:\\MAIL\\NET\r\n",
                 {"D:\\MAIL"},
                 {kNone + "D:\\MAIL", kNoWord, kCorrect},
                 false},
        ListCase{
            "BackslashAloneStopsTheRun", "\\\r\nD:\\MAIL\r\n", {}, {kNoWord, kCorrect}, false}),
    [](const auto& tpi) { return tpi.param.name; });

// A line feed without a carriage return neither ends a line nor separates words, so the whole file
// is a single word, line feeds included, and one read takes it all.
TEST_F(ListTest, LineFeedsAloneHandOnlyTheFirstWordOfOneLine) {
  WriteList("D:\\MAIL\nD:\\MAIL\\NET\n");
  RunTovrin();
  EXPECT_EQ(Entered(), std::vector<std::string>{"D:\\MAIL\nD:\\MAIL\\NET\n"});
  EXPECT_EQ(CallsNamed("ReadTextLine").size(), 1u);
}

TEST_F(ListTest, TabBelongsToTheWord) {
  WriteList("D:\\MAIL\tOLD\r\n");
  RunTovrin();
  EXPECT_EQ(Entered(), std::vector<std::string>{"D:\\MAIL\tOLD"});
}

// Two lines need two reads and three end tests. The comment line counts like any other, since it
// must be read before it can be passed over.
TEST_F(ListTest, EndIsTestedBeforeEveryRead) {
  WriteList("D:\\MAIL\r\n;c\r\n");
  RunTovrin();
  std::vector<std::string> reads;
  for (const std::string& call : faults.CallTexts()) {
    if (call == "AtEndOfText" || call == "ReadTextLine") reads.push_back(call);
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"AtEndOfText", "ReadTextLine", "AtEndOfText",
                                             "ReadTextLine", "AtEndOfText"}));
}

TEST_F(ListTest, LongestLineIsReadWholeAndALongerOneEndsTheReading) {
  // "D:\" is 3 characters, so the text is exactly kMaxLineLength long, and the added B in the list
  // below makes a line one past the limit.
  const Text longest = "D:\\" + Text(kMaxLineLength - 3, 'A');
  WriteList("D:\\MAIL\r\n" + longest + "\r\n" + longest + "B\r\nD:\\MAIL\\NET\r\n");
  RunTovrin();
  EXPECT_EQ(Entered(), (std::vector<std::string>{"D:\\MAIL", longest}));
  // The longest line does not exist and is reported whole; the line past the limit is reported
  // once, under the last line read, and nothing after it is read.
  const auto rows = Rows();
  // The failed third read leaves listLine at the last line that was read. It is checked here
  // because the longest line covers more than 400 rows of 80 cells; of the screen, the last three
  // rows are compared.
  EXPECT_EQ(program.listLine, longest);
  EXPECT_EQ(CallsNamed("ReadTextLine").size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()), kFarewell);
  // In ticks: 18 at the start, 4 for D:\MAIL, 36 for each of the two reports, and 18 at the close.
  EXPECT_EQ(Pauses(), (std::vector<double>{18, 4, 36, 36, 18}));
}

TEST_F(ListTest, MissingListBeepsShowsTwoLinesAndLeavesNoFile) {
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, {kNotHere, kCorrect}}));
  // Rows 3 and 4 are the two lines under the banner. The colour must be back at 7 afterwards, or
  // later output would stay in 13.
  EXPECT_EQ(console.ColourAt(3, 1), 13);
  EXPECT_EQ(console.ColourAt(4, 1), 13);
  EXPECT_EQ(console.Colour(), 7);
  ASSERT_EQ(speaker.tones.size(), 1u);
  EXPECT_EQ(speaker.tones[0].kind, ToneKind::kBeep);
  EXPECT_EQ(Pauses().back(), 36);
  EXPECT_FALSE(files.Exists("C:\\BBS\\TOVRIN.BBS"));
  EXPECT_FALSE(files.FileIsOpen());
}

TEST_F(ListTest, EmptyListIsDeletedLikeAMissingOne) {
  WriteList("");
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, {kNotHere, kCorrect}}));
  EXPECT_FALSE(files.Exists("C:\\BBS\\TOVRIN.BBS"));
}

// The empty list cannot be deleted because it is read-only. That failure gets one report, with no
// line text as nothing was read, and the missing-list lines still follow.
TEST_F(ListTest, EmptyReadOnlyListIsReportedAndStays) {
  WriteList("", DosAttributes::kReadOnly);
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, Report(""), {kNotHere, kCorrect}}));
  EXPECT_TRUE(files.Exists("C:\\BBS\\TOVRIN.BBS"));
  EXPECT_EQ(Pauses().front(), 18);
  EXPECT_EQ(Pauses().back(), 36);
}

TEST_F(ListTest, ListThatCannotBeCreatedGivesThreeReportsThenTheMissingLines) {
  files.SetWriteProtected('C');
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, Report(""), Report(""), Report(""), {kNotHere, kCorrect}}));
  // Column 2, because the report starts with a blank when there is no line text. The banner's 2
  // rows and three reports of 3 rows make 11, so the missing-list lines begin at row 12. The
  // single tone below shows that the reports themselves do not beep.
  EXPECT_EQ(console.ColourAt(3, 2), 15);
  EXPECT_EQ(console.ColourAt(12, 1), 13);
  EXPECT_EQ(speaker.tones.size(), 1u);
  EXPECT_FALSE(files.Exists("C:\\BBS\\TOVRIN.BBS"));
}

// The screen is the same as for a list that cannot be created, but here the file holds lines, so
// its contents are what must survive.
TEST_F(ListTest, ListThatCannotBeOpenedIsNeverDeleted) {
  WriteList("D:\\MAIL\r\n");
  files.SetUnopenable("C:\\BBS\\TOVRIN.BBS");
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, Report(""), Report(""), Report(""), {kNotHere, kCorrect}}));
  EXPECT_EQ(files.Contents("C:\\BBS\\TOVRIN.BBS"), "D:\\MAIL\r\n");
  EXPECT_TRUE(Entered().empty());
}

// A list whose length cannot be read, or reads 0 though the list holds lines (as a file system
// may give): the list is read, never called missing, never taken for an empty one and deleted.
TEST(ListLengthTest, ListWhoseLengthIsUnknownOrReadsZeroIsReadNeverCalledMissingNorDeleted) {
  struct LengthCase {
    const char* what;
    std::function<void(ListRig&)> fault;
  };
  const LengthCase cases[] = {
      {"a length that cannot be read",
       [](ListRig& rig) { rig.faults.FailOperation("FileLength", 1, FailureCode::kReadFault); }},
      {"a length that reads 0",
       [](ListRig& rig) { rig.files.SetLengthReadsZero("C:\\BBS\\TOVRIN.BBS"); }},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so that a fault set in one does not carry over into the next.
    ListRig rig;
    rig.WriteList("D:\\MAIL\\NET\r\n");
    c.fault(rig);
    rig.RunTovrin();
    const auto rows = rig.Rows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), kNotHere), 0);
    EXPECT_EQ(rows.back(), "Deletes message files in listed areas");  // the closing lines
    EXPECT_EQ(rig.Entered(), (std::vector<std::string>{"D:\\MAIL\\NET"}));
    EXPECT_EQ(rig.files.Contents("C:\\BBS\\TOVRIN.BBS"), "D:\\MAIL\\NET\r\n");
    // The beep goes with the missing-list lines, so silence is a second sign that the list was not
    // called missing.
    EXPECT_TRUE(rig.speaker.tones.empty());
  }
}

// When the length reads 0 and the list cannot be read either, the length is not known: the
// failure is reported, the list read (and that failure reported too), never deleted.
TEST_F(ListTest, ListWhoseLengthReadsZeroAndThatCannotBeReadIsReportedNeverDeleted) {
  WriteList("D:\\MAIL\\NET\r\n");
  files.SetLengthReadsZero("C:\\BBS\\TOVRIN.BBS");
  files.SetReadFails("C:\\BBS\\TOVRIN.BBS");
  RunTovrin();
  const auto rows = Rows();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), kNotHere), 0);
  EXPECT_EQ(Rows(), Concat({kBanner, Report(""), Report(""), kFarewell}));
  EXPECT_TRUE(Entered().empty());
  EXPECT_EQ(files.Contents("C:\\BBS\\TOVRIN.BBS"), "D:\\MAIL\\NET\r\n");
  EXPECT_TRUE(speaker.tones.empty());
}

TEST_F(ListTest, ReadOnlyListIsReadAndStaysUnchanged) {
  WriteList("D:\\MAIL\r\n", DosAttributes::kReadOnly);
  RunTovrin();
  EXPECT_EQ(Entered(), std::vector<std::string>{"D:\\MAIL"});
  EXPECT_EQ(files.Contents("C:\\BBS\\TOVRIN.BBS"), "D:\\MAIL\r\n");
}

TEST_F(ListTest, ListFoundWithoutRegardToCase) {
  files.AddFile("C:\\BBS\\tovrin.bbs", "D:\\MAIL\r\n");
  RunTovrin();
  EXPECT_EQ(Entered(), std::vector<std::string>{"D:\\MAIL"});
}

// The names differ only in case. A deletion that looked the name up again and took the first match
// in the directory would remove tovrin.bbs, the one with lines in it.
TEST_F(ListTest, TheEmptyListThatWasOpenedIsTheOneDeletedBesideAnotherCase) {
  files.AddFile("C:\\BBS\\tovrin.bbs", "D:\\MAIL\r\n");  // first in the directory's order
  files.AddFile("C:\\BBS\\TOVRIN.bbs");                  // the one the name finds
  RunTovrin();
  EXPECT_EQ(Rows(), Concat({kBanner, {kNotHere, kCorrect}}));
  EXPECT_EQ(files.FileNames("C:\\BBS"), std::vector<Text>{"tovrin.bbs"});
  EXPECT_EQ(files.Contents("C:\\BBS\\tovrin.bbs"), "D:\\MAIL\r\n");
}

// nth counts the calls of that one operation from 1. reportedLine is the last line read before the
// failure, empty until a first read has succeeded.
struct ReadFailureCase {
  const char* operation;
  int nth;
  std::vector<std::string> entered;
  std::string reportedLine;
};

class ListReadFailureTest : public ListTest,
                            public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ListReadFailureTest, IsReportedOnceAndTheReadingEnds) {
  const ReadFailureCase& c = GetParam();
  WriteList("D:\\MAIL\r\nD:\\MAIL\\NET\r\n");
  faults.FailOperation(c.operation, c.nth, FailureCode::kReadFault);
  RunTovrin();
  EXPECT_EQ(Entered(), c.entered);
  const auto rows = Rows();
  std::vector<std::string> body;
  // Each directory entered before the failure has its own row, then comes the one report. The
  // closing lines still follow: a read failure ends the reading, not the run.
  for (const std::string& d : c.entered) body.push_back(kNone + d);
  EXPECT_EQ(rows, Concat({kBanner, body, Report(c.reportedLine), kFarewell}));
  EXPECT_FALSE(files.FileIsOpen());
}

// The second AtEndOfText and the second ReadTextLine both fail after D:\MAIL was handled, so they
// expect the same screen.
INSTANTIATE_TEST_SUITE_P(
    Failures, ListReadFailureTest,
    ::testing::Values(ReadFailureCase{"OpenTextFile", 1, {}, ""},
                      ReadFailureCase{"AtEndOfText", 1, {}, ""},
                      ReadFailureCase{"ReadTextLine", 1, {}, ""},
                      ReadFailureCase{"AtEndOfText", 2, {"D:\\MAIL"}, "D:\\MAIL"},
                      ReadFailureCase{"ReadTextLine", 2, {"D:\\MAIL"}, "D:\\MAIL"}),
    [](const auto& tpi) {
      // Operation and number together, as in AtEndOfText2, because gtest needs a distinct name for
      // each case and the operations repeat.
      return std::string(tpi.param.operation) + std::to_string(tpi.param.nth);
    });

TEST_F(ListTest, BreakWhileReadingClosesTheList) {
  WriteList("D:\\MAIL\r\nD:\\MAIL\\NET\r\n");
  // The break is raised from inside a pause, the second one, so it arrives between two list lines.
  // It takes effect only at the next text shown, by which time the second directory has been
  // entered.
  clock.onSleep = [&] {
    if (clock.pausesInTicks.size() == 2) keyboard.breakRequested = true;  // after D:\MAIL
  };
  RunTovrin();
  // The second directory was entered; its progress line was the text that ended the run.
  EXPECT_EQ(Entered(), (std::vector<std::string>{"D:\\MAIL", "D:\\MAIL\\NET"}));
  // No closing lines, and the checks below show that the current directory stays where the break
  // found it. Closing the list is still required.
  EXPECT_EQ(Rows(), Concat({kBanner, {kNone + "D:\\MAIL"}}));
  EXPECT_EQ(files.CurrentDrive(), 'D');
  EXPECT_EQ(files.CurrentDirectoryOf('D'), "D:\\MAIL\\NET");
  EXPECT_FALSE(files.FileIsOpen());
}

}  // namespace
}  // namespace tovrin
