// The preview over the in-memory host, as the program composes it (PreviewProgram): what it
// writes for each kind of line and file, the statuses, and that it changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doubles/faulty_dos_files.h"
#include "doubles/memory_dos_files.h"
#include "driver/preview.h"
#include "platform/dos/dos_attributes.h"
#include "support/scratch_file.h"
#include "support/screen_texts.h"

namespace tovrin {
namespace {

using namespace texts;

// The preview looks for the list in the current folder, which the fixture sets to C:\BBS. A test
// that makes another folder current has to check a path there instead.
constexpr char kList[] = "C:\\BBS\\TOVRIN.BBS";
// The counts of a preview that met no line.
constexpr char kNothing[] =
    "tovrin: 0 lines, would empty 0 folders, would delete 0 files, would keep 0, would leave 0 "
    "after a stop, 1 line reported";

// What a preview wrote, and its status.
struct Previewed {
  std::vector<std::string> lines;
  std::string err;
  // No test here expects a negative status, so a preview that was not started cannot pass for one
  // that ended with 0, 1 or 2.
  int status = -1;
};

Previewed RunPreviewOver(DosFileSystem& files) {
  ScratchFile outFile;
  ScratchFile errFile;
  std::FILE* out = outFile.get();
  std::FILE* err = errFile.get();
  EXPECT_NE(out, nullptr);
  EXPECT_NE(err, nullptr);
  Previewed previewed;
  // EXPECT_NE records a failure but goes on, and ASSERT_NE cannot be used in a function that
  // returns a value. Without this return a null stream would be handed to the preview.
  if (out == nullptr || err == nullptr) return previewed;
  previewed.status = PreviewProgram(files, out, err);
  const std::string text = outFile.Contents();
  // For the text a, LF, LF, b, LF the loop finds line ends at 1, 2 and 4 and stores "a", "" and
  // "b"; at is then 5, the size, and the loop stops. Empty lines are kept because the expected
  // lists hold them after a reason.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a last line without its line end";
    // Stopping here also keeps npos + 1, which wraps to 0, from sending the loop back to the first
    // line without end.
    if (end == std::string::npos) break;
    previewed.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  previewed.err = errFile.Contents();
  return previewed;
}

// Drive C with the home C:\BBS, drive D with the areas, E write-protected.
class PreviewTest : public ::testing::Test {
 protected:
  // The home has to be current before the preview starts, because the list is sought there. The
  // folders on D come from the tests, and drive E is added by the test that uses it.
  PreviewTest() {
    files.AddDirectory("C:\\BBS");
    files.SetCurrent("C:\\BBS");
    files.AddDrive('D');
  }

  // Every file and its contents, to show that nothing changed.
  std::vector<std::string> Inventory() const {
    // Covers the folders noted in directories, with an entry such as D:\NET\1.MSG=1 for a file.
    // Two inventories differ when a file there was deleted, added or given other contents;
    // attributes are not part of it.
    std::vector<std::string> all;
    for (const Text& directory : directories) {
      for (const Text& name : files.FileNames(directory)) {
        const Text path = directory + "\\" + name;
        all.push_back(path + "=" + files.Contents(path));
      }
    }
    return all;
  }

  // Use this rather than files.AddDirectory for a folder whose files Inventory should show: a
  // folder missing from directories is not compared.
  void Directory(const Text& path) {
    files.AddDirectory(path);
    directories.push_back(path);
  }

  MemoryDosFiles files;
  // Holds the home from the start, so that the list itself is part of the inventory.
  std::vector<Text> directories{"C:\\BBS"};
};

TEST_F(PreviewTest, ShowsEachLineItsFolderAndWhatBecomesOfEveryMatchingFile) {
  for (const char* d : {"D:\\NET", "D:\\LOCAL", "D:\\Odd", "D:\\LOCKED", "D:\\ICE", "D:\\BUSY",
                        "D:\\EMPTY", "E:\\AREA"}) {
    if (d[0] == 'E') files.AddDrive('E');
    Directory(d);
  }
  files.AddFile("D:\\NET\\1.MSG", "1");
  files.AddFile("D:\\NET\\H.MSG", "h", DosAttributes::kHidden);
  files.AddFile("D:\\NET\\S.MSG", "s", DosAttributes::kSystem);
  files.AddFile("D:\\NET\\NOTE.TXT", "t");
  files.AddFile("D:\\NET\\2.msg", "2");
  files.AddFile("D:\\LOCAL\\A.MSG", "a");
  files.AddFile("D:\\LOCAL\\R.MSG", "r", DosAttributes::kReadOnly);
  files.AddFile("D:\\LOCAL\\Z.MSG", "z");
  // No attribute is set: the leading dot alone makes the file hidden. It is listed after R.MSG,
  // where the deletion stops, and still counts as kept because hidden, not as left after a stop.
  files.AddFile("D:\\LOCAL\\.DOT.MSG", "dot");
  files.AddFile("D:\\Odd\\U.MSG", "u");
  files.SetAttributesUnreadable("D:\\Odd\\U.MSG");
  files.AddFile("D:\\LOCKED\\L.MSG", "l");
  files.SetWriteDenied("D:\\LOCKED");
  files.AddFile("D:\\ICE\\I.MSG", "i");
  files.SetImmutable("D:\\ICE\\I.MSG");
  files.AddFile("D:\\ICE\\J.MSG", "j");
  files.AddFile("D:\\BUSY\\B.MSG", "b");
  files.SetUndeletable("D:\\BUSY\\B.MSG");
  files.AddFile("D:\\EMPTY\\.X.MSG", "x");
  files.AddFile("E:\\AREA\\W.MSG", "w");
  files.SetWriteProtected('E');
  const Text list =
      ";areas\r\nD:\\NET OLD\r\n\r\nD:\\LOCAL\\\r\nD:\\GONE\r\nd:\\odd\r\nD:\\LOCKED\r\n"
      "D:\\ICE\r\nD:\\BUSY\r\nD:\\EMPTY\r\nE:\\AREA\r\nQ:\\X\r\nD:\\NET\\1.MSG\r\n";
  files.AddFile(kList, list);
  const std::vector<std::string> before = Inventory();

  const Previewed previewed = RunPreviewOver(files);

  const std::vector<std::string> expected = {
      "Line 1: ;areas",
      "  a comment: passed over",
      "Line 2: D:\\NET OLD",
      "  only the first word names the folder: D:\\NET (\"OLD\" is not used)",
      "  folder: D:\\NET",
      "Kropping *.MSG files in D:\\NET OLD",
      "  1.MSG: would be deleted",
      "  H.MSG: kept because hidden (a run does not see it)",
      "  S.MSG: kept because system (a run does not see it)",
      "  2.msg: would be deleted",
      "Line 3: ",
      "  an empty line: passed over",
      "Line 4: D:\\LOCAL\\",
      "  folder: D:\\LOCAL",
      "Kropping *.MSG files in D:\\LOCAL",
      "  A.MSG: would be deleted",
      "  R.MSG: kept because read-only; the deletion would stop here",
      "  Z.MSG: would not be reached",
      "  .DOT.MSG: kept because hidden (a run does not see it)",
      Invalid("D:\\LOCAL"),
      kReport2,
      "  reason: file is read-only",
      "",
      "Line 5: D:\\GONE",
      Invalid("D:\\GONE"),
      kReport2,
      "  reason: no such folder",
      "",
      "Line 6: d:\\odd",
      "  folder: D:\\Odd",
      "Kropping *.MSG files in d:\\odd",
      "  U.MSG: kept because its attributes cannot be read; the deletion would stop here",
      Invalid("d:\\odd"),
      kReport2,
      "  reason: the file's attributes cannot be read",
      "",
      "Line 7: D:\\LOCKED",
      "  folder: D:\\LOCKED",
      "Kropping *.MSG files in D:\\LOCKED",
      "  L.MSG: kept: the folder cannot be written; the deletion would stop here",
      Invalid("D:\\LOCKED"),
      kReport2,
      "  reason: permission denied (the folder cannot be written)",
      "",
      "Line 8: D:\\ICE",
      "  folder: D:\\ICE",
      "Kropping *.MSG files in D:\\ICE",
      "  I.MSG: kept: immutable; the deletion would stop here",
      "  J.MSG: would not be reached",
      Invalid("D:\\ICE"),
      kReport2,
      "  reason: operation not permitted (the file is immutable)",
      "",
      "Line 9: D:\\BUSY",
      "  folder: D:\\BUSY",
      "Kropping *.MSG files in D:\\BUSY",
      "  B.MSG: kept: in use; the deletion would stop here",
      Invalid("D:\\BUSY"),
      kReport2,
      "  reason: in use by another program",
      "",
      "Line 10: D:\\EMPTY",
      "  folder: D:\\EMPTY",
      "No *.MSG files to Krop in D:\\EMPTY",
      "  .X.MSG: kept because hidden (a run does not see it)",
      "Line 11: E:\\AREA",
      "  folder: E:\\AREA",
      "Kropping *.MSG files in E:\\AREA",
      "  W.MSG: kept: the file system is read-only; the deletion would stop here",
      Invalid("E:\\AREA"),
      kReport2,
      "  reason: read-only file system",
      "",
      "Line 12: Q:\\X",
      Invalid("Q:\\X"),
      kReport2,
      "  reason: drive not mapped",
      "",
      // Line 2 deleted it: the run finds nothing of that name any more.
      "Line 13: D:\\NET\\1.MSG",
      Invalid("D:\\NET\\1.MSG"),
      kReport2,
      "  reason: no such folder",
      "",
      "tovrin: 13 lines, would empty 1 folder, would delete 3 files, would keep 10 (1 read-only, "
      "4 hidden or system, 1 unreadable, 4 other), would leave 2 after a stop, 9 lines reported",
  };
  EXPECT_EQ(previewed.lines, expected);
  EXPECT_EQ(previewed.status, 1);
  EXPECT_EQ(previewed.err, "");
  EXPECT_EQ(Inventory(), before);
  EXPECT_EQ(files.Contents(kList), list);
  EXPECT_FALSE(files.FileIsOpen());
}

// The summary gives 0 lines but 1 line reported: kNotHere counts as a report although no line of
// the list stands behind it, and that is enough for status 1.
TEST_F(PreviewTest, AMissingListIsReportedAndNeverCreated) {
  const Previewed previewed = RunPreviewOver(files);
  EXPECT_EQ(previewed.lines,
            (std::vector<std::string>{"  TOVRIN.BBS is missing: a run creates it empty and "
                                      "deletes it again; the preview creates nothing",
                                      kNotHere, kCorrect, kNothing}));
  EXPECT_EQ(previewed.status, 1);
  EXPECT_FALSE(files.Exists(kList));
  EXPECT_TRUE(files.FileNames("C:\\BBS").empty());
}

// Where the run could not create the list, the preview shows the run's three reports.
TEST_F(PreviewTest, AMissingListInAFolderThatCannotBeWrittenGivesTheRunsReports) {
  Directory("C:\\BBS\\RO");
  files.SetWriteDenied("C:\\BBS\\RO");
  files.SetCurrent("C:\\BBS\\RO");
  const Previewed previewed = RunPreviewOver(files);
  ASSERT_GE(previewed.lines.size(), 3u);
  int reports = 0;
  for (const std::string& line : previewed.lines) {
    if (line == Invalid("")) ++reports;
  }
  EXPECT_EQ(reports, 3);
  // The reason lacks the words about the folder that a refused deletion in D:\LOCKED gets: here it
  // is the creation of the list that fails, not a deletion.
  EXPECT_EQ(previewed.lines[2], "  reason: permission denied");
  ASSERT_GE(previewed.lines.size(), 2u);
  EXPECT_EQ(previewed.lines[previewed.lines.size() - 2], kCorrect);
  EXPECT_FALSE(files.Exists("C:\\BBS\\RO\\TOVRIN.BBS"));
}

// A folder listed again, by another case and another way of writing it, is seen as the run
// would see it by then: what an earlier line deleted is no longer there.
TEST_F(PreviewTest, AFolderListedAgainHoldsNoneOfWhatAnEarlierLineDeleted) {
  // The second line goes down into SUB and back by "..", in lower case, yet its folder line is
  // D:\NET again. The counts go by meetings, not by different files: R.MSG met twice gives 2 kept,
  // and Z.MSG met twice gives 2 left after a stop.
  Directory("D:\\NET");
  Directory("D:\\NET\\SUB");
  files.AddFile("D:\\NET\\1.MSG", "1");
  files.AddFile("D:\\NET\\R.MSG", "r", DosAttributes::kReadOnly);
  files.AddFile("D:\\NET\\Z.MSG", "z");
  files.AddFile(kList, "D:\\NET\r\nd:\\net\\sub\\..\r\n");
  const Previewed previewed = RunPreviewOver(files);
  EXPECT_EQ(previewed.lines,
            (std::vector<std::string>{
                "Line 1: D:\\NET",
                "  folder: D:\\NET",
                "Kropping *.MSG files in D:\\NET",
                "  1.MSG: would be deleted",
                "  R.MSG: kept because read-only; the deletion would stop here",
                "  Z.MSG: would not be reached",
                Invalid("D:\\NET"),
                kReport2,
                "  reason: file is read-only",
                "",
                "Line 2: d:\\net\\sub\\..",
                "  folder: D:\\NET",
                "Kropping *.MSG files in d:\\net\\sub\\..",
                "  R.MSG: kept because read-only; the deletion would stop here",
                "  Z.MSG: would not be reached",
                Invalid("d:\\net\\sub\\.."),
                kReport2,
                "  reason: file is read-only",
                "",
                "tovrin: 2 lines, would empty 0 folders, would delete 1 file, would keep 2 (2 "
                "read-only), would leave 2 after a stop, 2 lines reported"}));
  EXPECT_TRUE(files.Exists("D:\\NET\\1.MSG"));

  MemoryDosFiles twice;
  twice.AddDrive('D');
  twice.AddDirectory("D:\\NET");
  twice.AddDirectory("C:\\BBS");
  twice.SetCurrent("C:\\BBS");
  twice.AddFile("D:\\NET\\1.MSG", "1");
  twice.AddFile("D:\\NET\\.H.MSG", "h");
  twice.AddFile(kList, "D:\\NET\r\nD:\\NET\r\n");
  EXPECT_EQ(
      RunPreviewOver(twice).lines,
      (std::vector<std::string>{
          "Line 1: D:\\NET", "  folder: D:\\NET", "Kropping *.MSG files in D:\\NET",
          "  1.MSG: would be deleted", "  .H.MSG: kept because hidden (a run does not see it)",
          "Line 2: D:\\NET", "  folder: D:\\NET", "No *.MSG files to Krop in D:\\NET",
          "  .H.MSG: kept because hidden (a run does not see it)",
          "tovrin: 2 lines, would empty 1 folder, would delete 1 file, would keep 2 (2 "
          "hidden or system), would leave 0 after a stop, 0 lines reported"}));
}

// Once a file is deleted, the name that found it in another case finds the folder beside it.
TEST_F(PreviewTest, ANameFindsWhatStandsBesideAFileAnEarlierLineDeleted) {
  Directory("D:\\X");
  Directory("D:\\X\\a.msg");
  files.AddFile("D:\\X\\A.MSG", "file");
  files.AddFile("D:\\X\\a.msg\\1.MSG", "1");
  files.AddFile(kList, "D:\\X\r\nD:\\X\\A.msg\r\n");
  const Previewed previewed = RunPreviewOver(files);
  EXPECT_EQ(
      previewed.lines,
      (std::vector<std::string>{"Line 1: D:\\X", "  folder: D:\\X", "Kropping *.MSG files in D:\\X",
                                "  a.msg: passed over, a folder", "  A.MSG: would be deleted",
                                "Line 2: D:\\X\\A.msg", "  folder: D:\\X\\a.msg",
                                "Kropping *.MSG files in D:\\X\\A.msg", "  1.MSG: would be deleted",
                                "tovrin: 2 lines, would empty 2 folders, would delete 2 files, "
                                "would keep 1 (1 other), would leave 0 after a stop, 0 lines "
                                "reported"}));
  EXPECT_EQ(previewed.status, 0);
  EXPECT_TRUE(files.Exists("D:\\X\\A.MSG"));
}

// Flags of the folder and of the file are named as they are, and each stops the deletion as
// the run's refusal would; entries that match and are no file are named as passed over.
TEST_F(PreviewTest, NamesEachFlagAsItIsAndEveryMatchThatIsNoFile) {
  // The 8 kept are the 3 files where a deletion stops (1.MSG in APP and in ICE, A.MSG in FILES)
  // and the 5 entries in ODD that are no files. 2.MSG and B.MSG come after a stop and are the 2
  // left. Passing over entries is no report, so 3 lines are reported and not 4.
  for (const char* d : {"D:\\APP", "D:\\ICE", "D:\\FILES", "D:\\ODD"}) Directory(d);
  files.AddFile("D:\\APP\\1.MSG", "1");
  // The same call takes a folder here and a file below. The flag on the folder stops the deletion
  // although 1.MSG itself has none, and the reason names the folder instead of the file.
  files.SetAppendOnly("D:\\APP");
  files.AddFile("D:\\APP\\2.MSG", "2");
  files.AddFile("D:\\ICE\\1.MSG", "1");
  files.SetFolderImmutable("D:\\ICE");
  files.AddFile("D:\\FILES\\A.MSG", "a");
  files.SetAppendOnly("D:\\FILES\\A.MSG");
  files.AddFile("D:\\FILES\\B.MSG", "b");
  // Matching ignores case, so 9999.msg is named too. NOTE.TXT below is also a link but does not
  // match *.MSG, so it is in neither the lines nor the counts.
  files.AddSpecial("D:\\ODD\\9999.msg", HostOther::kLink);
  files.AddSpecial("D:\\ODD\\PIPE.MSG", HostOther::kFifo);
  files.AddSpecial("D:\\ODD\\DEV.MSG", HostOther::kDevice);
  files.AddSpecial("D:\\ODD\\SOCK.MSG", HostOther::kSocket);
  Directory("D:\\ODD\\SUB.MSG");
  files.AddSpecial("D:\\ODD\\NOTE.TXT", HostOther::kLink);
  files.AddFile(kList, "D:\\APP\r\nD:\\ICE\r\nD:\\FILES\r\nD:\\ODD\r\n");
  const std::vector<std::string> before = Inventory();
  const Previewed previewed = RunPreviewOver(files);
  EXPECT_EQ(previewed.lines,
            (std::vector<std::string>{
                "Line 1: D:\\APP",
                "  folder: D:\\APP",
                "Kropping *.MSG files in D:\\APP",
                "  1.MSG: kept: the folder is append-only; the deletion would stop here",
                "  2.MSG: would not be reached",
                Invalid("D:\\APP"),
                kReport2,
                "  reason: operation not permitted (the folder is append-only)",
                "",
                "Line 2: D:\\ICE",
                "  folder: D:\\ICE",
                "Kropping *.MSG files in D:\\ICE",
                "  1.MSG: kept: the folder is immutable; the deletion would stop here",
                Invalid("D:\\ICE"),
                kReport2,
                "  reason: operation not permitted (the folder is immutable)",
                "",
                "Line 3: D:\\FILES",
                "  folder: D:\\FILES",
                "Kropping *.MSG files in D:\\FILES",
                "  A.MSG: kept: append-only; the deletion would stop here",
                "  B.MSG: would not be reached",
                Invalid("D:\\FILES"),
                kReport2,
                "  reason: operation not permitted (the file is append-only)",
                "",
                "Line 4: D:\\ODD",
                "  folder: D:\\ODD",
                "No *.MSG files to Krop in D:\\ODD",
                "  9999.msg: passed over, a link",
                "  PIPE.MSG: passed over, a FIFO",
                "  DEV.MSG: passed over, a device",
                "  SOCK.MSG: passed over, a socket",
                "  SUB.MSG: passed over, a folder",
                "tovrin: 4 lines, would empty 0 folders, would delete 0 files, "
                "would keep 8 (8 other), would leave 2 after a stop, 3 lines "
                "reported"}));
  EXPECT_EQ(previewed.status, 1);
  EXPECT_EQ(Inventory(), before);
}

// The list stays out of the totals: both cases give 0 files deleted and 0 kept. Both end with 1,
// since kNotHere counts as a report even where the deletion would go through. Where read-only
// stops it, the stop is reported as well, which makes 2.
TEST_F(PreviewTest, AnEmptyListSaysItWouldBeDeletedAndStays) {
  struct Case {
    std::uint32_t attributes;
    std::vector<std::string> lines;
  };
  for (const Case& c :
       {Case{0, {"  TOVRIN.BBS is empty: would be deleted", kNotHere, kCorrect, kNothing}},
        Case{DosAttributes::kReadOnly,
             {"  TOVRIN.BBS is empty: kept because read-only; the deletion would stop here",
              Invalid(""), kReport2, "  reason: file is read-only", "", kNotHere, kCorrect,
              "tovrin: 0 lines, would empty 0 folders, would delete 0 files, would keep 0, would "
              "leave 0 after a stop, 2 lines reported"}}}) {
    MemoryDosFiles own;
    own.AddDirectory("C:\\BBS");
    own.SetCurrent("C:\\BBS");
    own.AddFile(kList, "", c.attributes);
    const Previewed previewed = RunPreviewOver(own);
    EXPECT_EQ(previewed.lines, c.lines);
    EXPECT_EQ(previewed.status, 1);
    EXPECT_TRUE(own.Exists(kList));
  }
}

TEST_F(PreviewTest, AListWithLineFeedsAloneSaysItIsReadAsOneLineAndWhy) {
  Directory("D:\\NET");
  files.AddFile("D:\\NET\\1.MSG", "1");
  // The text begins with a semicolon and holds no carriage return, so the whole of it is one
  // comment line and D:\NET is not taken as a folder.
  files.AddFile(kList, ";areas\nD:\\NET\n");
  const Previewed previewed = RunPreviewOver(files);
  ASSERT_GE(previewed.lines.size(), 5u);
  // A line feed inside the line is shown as the bytes e2 97 99, the UTF-8 form of one character,
  // instead of breaking the output line. The literal is split after \x99 because D is a
  // hexadecimal digit: joined, the escape would run on as \x99D.
  EXPECT_EQ(previewed.lines[0],
            "Line 1: ;areas\xe2\x97\x99"
            "D:\\NET\xe2\x97\x99");
  EXPECT_EQ(previewed.lines[1], "  a comment: passed over");
  EXPECT_NE(previewed.lines[2].find("line feeds without carriage returns"), std::string::npos);
  EXPECT_NE(previewed.lines[4].find("sed -i"), std::string::npos);
  // A list the sysop reads as other lines than the run does: a run that is asked for its
  // status ends with 1, and so does the preview.
  EXPECT_EQ(previewed.status, 1);
  EXPECT_TRUE(files.Exists("D:\\NET\\1.MSG"));
}

TEST_F(PreviewTest, StatusIsZeroOneOrTwoAsTheRunWouldEnd) {
  Directory("D:\\NET");
  files.AddFile("D:\\NET\\1.MSG", "1");
  files.AddFile(kList, "D:\\NET\r\n");
  EXPECT_EQ(RunPreviewOver(files).status, 0);

  MemoryDosFiles reported;
  reported.AddFile("C:\\TOVRIN.BBS", "D:\\NONE\r\n");
  EXPECT_EQ(RunPreviewOver(reported).status, 1);

  MemoryDosFiles memory;
  FaultyDosFiles broken(memory);
  broken.FailOperation("Start", 1, FailureCode::kBrokenInstallation);
  const Previewed error = RunPreviewOver(broken);
  EXPECT_EQ(error.status, 2);
  ASSERT_EQ(error.lines.size(), 3u);
  // rfind from position 0 can match at the start alone, so this checks how the line begins and
  // leaves the rest of it open.
  EXPECT_EQ(error.lines[1].rfind("Error 200", 0), 0u) << error.lines[1];
  EXPECT_EQ(error.lines[2].rfind("tovrin: 0 lines, ", 0), 0u) << error.lines[2];
}

// A file system that does not take the preview would delete: it is never asked anything.
TEST_F(PreviewTest, AFileSystemThatCannotPreviewIsNeverRun) {
  // Preview ignores the witness and Previewing says that no preview is on. The other operations
  // still work over files, so a program that went on regardless would reach them.
  class NoPreview : public FaultyDosFiles {
   public:
    using FaultyDosFiles::FaultyDosFiles;
    void Preview(DeletionWitness&) override {}
    bool Previewing() const override { return false; }
  };
  Directory("D:\\NET");
  files.AddFile("D:\\NET\\1.MSG", "1");
  files.AddFile(kList, "D:\\NET\r\n");
  NoPreview noPreview(files);
  const Previewed previewed = RunPreviewOver(noPreview);
  EXPECT_EQ(previewed.status, 2);
  EXPECT_TRUE(noPreview.calls.empty());
  EXPECT_TRUE(files.Exists("D:\\NET\\1.MSG"));
}

// On Linux /dev/full opens normally but fails writes as a full disk does. Because stdio buffers,
// the failure may show only when the stream is flushed, after the last line was handed over.
TEST_F(PreviewTest, OutputThatCannotBeWrittenIsAWriteError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Directory("D:\\NET");
  files.AddFile("D:\\NET\\1.MSG", "1");
  files.AddFile(kList, "D:\\NET\r\n");
  ScratchFile errFile;
  std::FILE* err = errFile.get();
  ASSERT_NE(err, nullptr);
  // The same folder, file and list give 0 in the status test above, so the 1 comes from the output
  // alone. The message goes to err, the stream that still works.
  EXPECT_EQ(PreviewProgram(files, full, err), 1);
  EXPECT_EQ(errFile.Contents(), "tovrin: write error\n");
  std::fclose(full);
  EXPECT_TRUE(files.Exists("D:\\NET\\1.MSG"));
}

}  // namespace
}  // namespace tovrin
