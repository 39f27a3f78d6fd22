// The exact order of what a run does: every console, clock, speaker and file-system operation
// and every random draw, one table row per screen routine and per path of the purge. A wrong
// order that leaves the same final screen (the colour set after clearing, a pause left out, a
// draw too many, the note after the deletion, a blank added to a text) fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_attributes.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "support/fault_rig.h"
#include "support/random_draws.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;
using Events = std::vector<std::string>;

// Concatenates the blocks in the order given, adding nothing between them, so a row reads as the
// sequence of routines a run goes through and an empty block leaves no trace.
Events Join(std::initializer_list<Events> parts) {
  Events all;
  for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Print(const std::string& text) { return "Print[" + text + "]"; }

// The generator is seeded before the file system starts, so the seeding is expected even ahead of
// a call that can fail.
const Events kStart = {"SeedRandom", "Start"};
const Events kBanner = {"Colour 14", "Clear", Print(kTitle), "NewLine", "NewLine", "Sleep 18"};
// The list is opened twice: first as a plain file to measure its length, then, once closed, again
// as text for reading the lines.
const Events kOpenList = {"CurrentDirectory", "OpenOrCreateFile(TOVRIN.BBS)", "FileLength",
                          "CloseFile", "OpenTextFile(TOVRIN.BBS)"};
// Each read is preceded by its own test for the end. A line starting with a semicolon gives these
// two events and no more, as the first row below shows.
const Events kReadLine = {"AtEndOfText", "ReadTextLine"};
// The end test that ends the loop, then the closing of the list. The CloseFile that opens kClose
// is a separate one, so a normal run shows two.
const Events kEndOfList = {"AtEndOfText", "CloseFile"};
// The name, the "v" and the number are expected as separate prints; joining them into one text
// would look the same on screen and still fail the rows.
const Events kFarewell = {"Colour 14",     "NewLine",      Print("Thank you for using "),
                          Print("Tovrin"), Print(" v"),    Print("1.00"),
                          "NewLine",       Print(kNotice), "NewLine",
                          "Sleep 18",      "Colour 7"};
// Ends every row, whichever way the run went. Its CloseFile comes even when the list is already
// closed, and is the one that closes the list when a line without a word stops the run.
const Events kClose = {"CloseFile", "CloseSpeaker", "CloseConsole"};
const Events kBeep = {"Tone 799.7 beep", "Sleep 4.5", "StopTone", "Sleep 3.5"};
// The drive goes before the directory. From a directory on C the drive is already current, so
// kHomeFromC has no SelectDrive.
const Events kHomeFromD = {"SelectDrive(C)", "ChangeDirectory(C:\\BBS)"};
const Events kHomeFromC = {"ChangeDirectory(C:\\BBS)"};

// The line is the one last read, as shown on screen; it is empty when the failure comes before a
// line has been read.
Events Report(const std::string& line) {
  return {"Colour 15", Print(Invalid(line)), "NewLine", Print(kReport2), "NewLine", "NewLine",
          "Sleep 36"};
}

// Sets colour 7 itself because these runs skip the farewell, which otherwise does so at the end.
Events ListFault(const std::string& problem) {
  return {"Colour 13", Print(problem), "NewLine", Print(kCorrect),
          "NewLine",   "Colour 7",     "Sleep 36"};
}

// For a line on D entered while C is current. A line on C entered from home gives no SelectDrive,
// so those rows spell out their two calls.
Events EnterD(const std::string& directory) {
  return {"CurrentDirectory", "SelectDrive(D)", "ChangeDirectory(" + directory + ")"};
}

// Holds no Random event: a directory without messages takes no draws, so it does not advance the n
// that later Kropping calls use.
Events NoMessages(const std::string& line) {
  return {"FirstMatchingFile(*.MSG)", "Colour 10", Print(kNone), Print(line), "NewLine", "Sleep 4"};
}

// The run seeds its generator from 9 o'clock; the n-th directory with messages (from 0) takes
// the n-th pair of draws: its colour first, then its note.
std::pair<int, int> Draws(int n) { return DrawsAt(std::chrono::hours(9), n); }

// The progress line, the note (sounded for the n-th first note of the run when sound is on, a
// quarter first and sixteenths after), and the deletion, whose own events follow.
Events Kropping(const std::string& line, int n, bool sound, const Events& deletion = {}) {
  // n picks the pair of draws and also decides the note's length below, so it counts only
  // directories with messages, not list lines.
  const auto [colour, note] = Draws(n);
  // The two draws are not adjacent: the colour is drawn before the progress line and the note
  // after it. The second Random stands here even without sound, which keeps the next directory's
  // pair the same in both modes.
  Events events = {"FirstMatchingFile(*.MSG)",
                   "Random",
                   "Colour " + std::to_string(colour),
                   Print(kKropping),
                   Print(line),
                   "NewLine",
                   "Random"};
  if (sound) {
    std::ostringstream tone;
    // One fixed decimal, the form in which the log writes a tone, as in "Tone 799.7 beep"; any
    // other precision would fail to match as text.
    tone << "Tone " << std::fixed << std::setprecision(1) << NoteFrequency(note) << " note";
    events.push_back(tone.str());
    // The first note lasts four times as long as the later ones: 4 x 1.991 is 7.964, which differs
    // from 7.965 only by rounding.
    events.push_back(n == 0 ? "Sleep 7.965" : "Sleep 1.991");
    events.push_back("StopTone");
  }
  events.push_back("DeleteMatchingFiles(*.MSG)");
  // A report from a refused deletion falls between the call and the closing pause, so the pause of
  // 4 is expected after a failure too.
  events.insert(events.end(), deletion.begin(), deletion.end());
  events.push_back("Sleep 4");
  return events;
}

struct OrderCase {
  const char* name;
  std::function<void(FaultRig&)> setUp;  // the tree, the list and any failure
  std::vector<Text> arguments;
  Events expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

// Compares the whole log with the row, so one event too many, too few or out of place fails,
// wherever it is in the run.
TEST_P(OrderTest, EveryOperationInItsPlace) {
  const OrderCase& c = GetParam();
  FaultRig rig;
  // Must be the same hour that Draws uses: it seeds the generator, and with another hour the
  // colours and notes expected by Kropping would no longer match.
  rig.clock.sinceMidnight = std::chrono::hours(9);
  rig.memory.AddDrive('D');
  rig.memory.AddDirectory("D:\\EMPTY");
  rig.memory.AddDirectory("D:\\MAIL");
  rig.memory.AddDirectory("C:\\AREA");
  // Runs after the common tree is built, so a row can put files into these directories, and before
  // the run, so its planned failures are in place from the first call.
  c.setUp(rig);
  rig.RunTovrin(c.arguments);
  EXPECT_EQ(rig.log.Entries(), c.expected);
}

// Puts the list in the home directory. A row that does not call this runs without a list, as
// MissingList does.
void List(FaultRig& rig, const Text& contents) {
  rig.memory.AddFile("C:\\BBS\\TOVRIN.BBS", contents);
}

// Rows that end before any directory is entered: the title and farewell, and the ways in which the
// list itself stops the run.
INSTANTIATE_TEST_SUITE_P(
    Routines, OrderTest,
    ::testing::Values(
        OrderCase{"TitleAndClosingLines",
                  [](FaultRig& r) { List(r, ";nothing\r\n"); },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, kEndOfList, kFarewell, kClose})},
        OrderCase{"MissingList",
                  [](FaultRig&) {},
                  {},
                  Join({kStart,
                        kBanner,
                        {"CurrentDirectory", "OpenOrCreateFile(TOVRIN.BBS)", "FileLength",
                         "CloseFile", "DeleteMatchingFiles(TOVRIN.BBS)"},
                        kBeep,
                        ListFault(kNotHere),
                        kClose})},
        OrderCase{"ListThatCannotBeOpened",
                  [](FaultRig& r) {
                    List(r, "D:\\MAIL\r\n");
                    // The list exists but refuses to open, so the open, the length and the
                    // deletion each give a report with an empty line. The run then ends with the
                    // same beep and texts as for a missing list.
                    r.memory.SetUnopenable("C:\\BBS\\TOVRIN.BBS");
                  },
                  {},
                  Join({kStart,
                        kBanner,
                        {"CurrentDirectory", "OpenOrCreateFile(TOVRIN.BBS)"},
                        Report(""),
                        {"FileLength"},
                        Report(""),
                        {"CloseFile", "DeleteMatchingFiles(TOVRIN.BBS)"},
                        Report(""),
                        kBeep,
                        ListFault(kNotHere),
                        kClose})},
        OrderCase{"LineWithoutAWord",
                  [](FaultRig& r) { List(r, "   \r\nD:\\MAIL\r\n"); },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, ListFault(kNoWord), kClose})},
        OrderCase{"ListUnreadable",
                  [](FaultRig& r) {
                    List(r, "D:\\MAIL\r\n");
                    // The first read fails, so D:\MAIL is never entered. Reading stops without
                    // another end test, and the run still closes the list and says farewell.
                    r.files.FailOperation("ReadTextLine", 1, FailureCode::kReadFault);
                  },
                  {},
                  Join({kStart,
                        kBanner,
                        kOpenList,
                        kReadLine,
                        Report(""),
                        {"CloseFile"},
                        kFarewell,
                        kClose})}),
    [](const auto& row) { return std::string(row.param.name); });

// Rows for one or two directory lines each. The first shows that the path ends at the blank,
// entering D:\EMPTY, while the screen shows the whole line.
INSTANTIATE_TEST_SUITE_P(
    PurgePaths, OrderTest,
    ::testing::Values(
        OrderCase{"NoMessages",
                  [](FaultRig& r) { List(r, "D:\\EMPTY OLD\r\n"); },
                  {"s"},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\EMPTY"),
                        NoMessages("D:\\EMPTY OLD"), kHomeFromD, kEndOfList, kFarewell, kClose})},
        OrderCase{"MessagesWithTheNote",
                  [](FaultRig& r) {
                    r.memory.AddFile("D:\\MAIL\\1.MSG");
                    r.memory.AddFile("D:\\MAIL\\2.MSG");
                    // The same directory twice, the second time with a trailing backslash that is
                    // neither shown nor passed on. The first line has deleted both files with one
                    // call, so the second finds no messages.
                    List(r, "D:\\MAIL\r\nD:\\MAIL\\\r\n");
                  },
                  {"S"},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\MAIL"),
                        Kropping("D:\\MAIL", 0, true), kHomeFromD, kReadLine, EnterD("D:\\MAIL"),
                        NoMessages("D:\\MAIL"), kHomeFromD, kEndOfList, kFarewell, kClose})},
        OrderCase{"MessagesWithoutTheNoteStillDrawIt",
                  [](FaultRig& r) {
                    r.memory.AddFile("D:\\MAIL\\1.MSG");
                    r.memory.AddFile("C:\\AREA\\1.MSG");
                    // Two directories with messages and no sound: C:\AREA gets the second pair of
                    // draws only because the first, unsounded note was drawn as well.
                    List(r, "D:\\MAIL\r\nC:\\AREA\r\n");
                  },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\MAIL"),
                        Kropping("D:\\MAIL", 0, false), kHomeFromD, kReadLine,
                        {"CurrentDirectory", "ChangeDirectory(C:\\AREA)"},
                        Kropping("C:\\AREA", 1, false), kHomeFromC, kEndOfList, kFarewell,
                        kClose})},
        OrderCase{"SecondNoteIsASixteenth",
                  [](FaultRig& r) {
                    r.memory.AddFile("D:\\MAIL\\1.MSG");
                    r.memory.AddFile("C:\\AREA\\1.MSG");
                    List(r, "D:\\MAIL\r\nC:\\AREA\r\n");
                  },
                  {"/s"},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\MAIL"),
                        Kropping("D:\\MAIL", 0, true), kHomeFromD, kReadLine,
                        {"CurrentDirectory", "ChangeDirectory(C:\\AREA)"},
                        Kropping("C:\\AREA", 1, true), kHomeFromC, kEndOfList, kFarewell,
                        kClose})},
        OrderCase{"EnteringFailsAtTheDrive",
                  [](FaultRig& r) {
                    List(r, "D:\\EMPTY\r\n");
                    // The first SelectDrive is the one that enters D. ChangeDirectory is then
                    // skipped, but both steps of the way home still follow the report.
                    r.files.FailOperation("SelectDrive", 1, FailureCode::kInvalidDrive);
                  },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine,
                        {"CurrentDirectory", "SelectDrive(D)"}, Report("D:\\EMPTY"), kHomeFromD,
                        kEndOfList, kFarewell, kClose})},
        OrderCase{"EnteringFailsAtTheDirectory",
                  [](FaultRig& r) { List(r, "D:\\GONE\r\n"); },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\GONE"),
                        Report("D:\\GONE"), kHomeFromD, kEndOfList, kFarewell, kClose})},
        OrderCase{"NotAFullPathIsRefusedBeforeTheFileSystem",
                  [](FaultRig& r) { List(r, "D:MAIL\r\n"); },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, Report("D:MAIL"), kHomeFromD,
                        kEndOfList, kFarewell, kClose})},
        OrderCase{"DeletionStopsAtAReadOnlyFile",
                  [](FaultRig& r) {
                    // A read-only file still counts as a message, so the progress line and the
                    // note come before the deletion is refused.
                    r.memory.AddFile("D:\\MAIL\\R.MSG", "", DosAttributes::kReadOnly);
                    List(r, "D:\\MAIL\r\n");
                  },
                  {"s"},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\MAIL"),
                        Kropping("D:\\MAIL", 0, true, Report("D:\\MAIL")), kHomeFromD,
                        kEndOfList, kFarewell, kClose})},
        OrderCase{"WayHomeFailsAtTheDriveAndTheNextLineSelectsItsOwn",
                  [](FaultRig& r) {
                    List(r, "D:\\EMPTY\r\nC:\\AREA\r\n");
                    // The first SelectDrive enters D and the second is the way home. After its
                    // report the change to C:\BBS is still made, but D stays current, so the next
                    // line needs SelectDrive(C) although it is on C. That third call succeeds, and
                    // the last way home needs no drive.
                    r.files.FailOperation("SelectDrive", 2, FailureCode::kInvalidDrive);
                  },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine, EnterD("D:\\EMPTY"),
                        NoMessages("D:\\EMPTY"), {"SelectDrive(C)"}, Report("D:\\EMPTY"),
                        {"ChangeDirectory(C:\\BBS)"}, kReadLine,
                        {"CurrentDirectory", "SelectDrive(C)", "ChangeDirectory(C:\\AREA)"},
                        NoMessages("C:\\AREA"), kHomeFromC, kEndOfList, kFarewell, kClose})},
        OrderCase{"WayHomeFailsAtTheDirectory",
                  [](FaultRig& r) {
                    List(r, "C:\\AREA\r\n");
                    // The first ChangeDirectory enters C:\AREA and the second is the way home, so
                    // the line gives its normal result first and its report only afterwards.
                    r.files.FailOperation("ChangeDirectory", 2, FailureCode::kPathNotFound);
                  },
                  {},
                  Join({kStart, kBanner, kOpenList, kReadLine,
                        {"CurrentDirectory", "ChangeDirectory(C:\\AREA)"}, NoMessages("C:\\AREA"),
                        kHomeFromC, Report("C:\\AREA"), kEndOfList, kFarewell, kClose})}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tovrin
