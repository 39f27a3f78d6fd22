/*
 * Exercises the in-memory DOS file system that stands in for a real one in tests, so that its
 * rules for drives, lookup, deletion and reading can be relied on. Helpers that take full paths
 * set up drives, files and faults; the operations under test then work from the current directory
 * of the current drive. A test therefore has to both change the directory and select the drive
 * before it matches or deletes by pattern. Expected failures are turned into codes by FailureOf,
 * and each test starts from a freshly built fixture. One test puts the fault injector over the
 * same double, so both see the same files.
 */
#include "doubles/memory_dos_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "doubles/faulty_dos_files.h"
#include "platform/dos/dos_attributes.h"

namespace tovrin {
namespace {

// Runs the operation and returns the code of the Failure it throws. Another type of exception
// passes through and fails the test, so a mistake in the set-up, which throws
// std::invalid_argument, is not taken for a failure by the rules.
FailureCode FailureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.code;
  }
  ADD_FAILURE() << "did not fail";
  // Reached only when nothing was thrown. The test has already been marked as failed, and no test
  // here expects this code, so the comparison at the caller fails too.
  return FailureCode::kGeneralFailure;
}

using Names = std::vector<Text>;

class MemoryDosFilesTest : public ::testing::Test {
 protected:
  // AddDirectory also creates the parents, which is why tests can use D:\MAIL at once. Drive D has
  // to be added first, while C is there from the start. Afterwards C is the current drive, in
  // \BBS, and D is still at its root.
  MemoryDosFilesTest() {
    files.AddDrive('D');
    files.AddDirectory("D:\\MAIL\\NET");
    files.AddDirectory("C:\\BBS");
    files.SetCurrent("C:\\BBS");
  }

  MemoryDosFiles files;
};

TEST_F(MemoryDosFilesTest, EachDriveKeepsItsOwnCurrentDirectory) {
  // Changing the directory on a named drive moves only that drive's directory; C stays selected
  // until SelectDrive is called.
  files.ChangeDirectory("d:\\mail\\net");
  EXPECT_EQ(files.CurrentDrive(), 'C');
  EXPECT_EQ(files.CurrentDirectory(), "C:\\BBS");
  EXPECT_EQ(files.CurrentDirectoryOf('D'), "D:\\MAIL\\NET");  // the names as stored
  files.SelectDrive("d");
  EXPECT_EQ(files.CurrentDirectory(), "D:\\MAIL\\NET");
  files.ChangeDirectory("..");
  EXPECT_EQ(files.CurrentDirectory(), "D:\\MAIL");
  files.ChangeDirectory("C:");  // changes C's directory to itself, not the drive
  EXPECT_EQ(files.CurrentDrive(), 'D');
  EXPECT_EQ(files.CurrentDirectoryOf('C'), "C:\\BBS");
}

TEST_F(MemoryDosFilesTest, EnteringFailsAsTheHostDoes) {
  files.AddDrive('E');
  files.SetDriveNotReady('E');
  EXPECT_EQ(FailureOf([&] { files.ChangeDirectory("F:\\MAIL"); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(FailureOf([&] { files.ChangeDirectory("E:\\"); }), FailureCode::kDriveNotReady);
  // D:\MAIL exists and OLD does not, so one missing name at the end is enough to refuse the whole
  // path.
  EXPECT_EQ(FailureOf([&] { files.ChangeDirectory("D:\\MAIL\\OLD"); }), FailureCode::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { files.ChangeDirectory("D:\\.."); }), FailureCode::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { files.ChangeDirectory("D:\\MAIL\\*"); }), FailureCode::kPathNotFound);
  EXPECT_EQ(FailureOf([&] { files.SelectDrive(""); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(FailureOf([&] { files.SelectDrive("1"); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(files.CurrentDirectoryOf('D'), "D:\\");  // nothing changed
  files.SelectDrive("Q");                            // a letter without a drive is selected
  EXPECT_EQ(files.CurrentDrive(), 'Q');
  // Selecting Q succeeded, so the missing drive shows up only at the first operation that has to
  // look at it.
  EXPECT_EQ(FailureOf([&] { files.FirstMatchingFile("*"); }), FailureCode::kInvalidDrive);
}

// Files are visited in the order they were added, which is also the order FileNames reports. Going
// through "*.msg": 1.MSG is deleted, hidden.msg, .dot.msg and system.MSG are passed over, 2.msg is
// deleted, KEEP.TXT does not match, and 3.MSG is read-only and ends the run. 4.MSG is never
// reached.
TEST_F(MemoryDosFilesTest, DeletesOrdinaryMatchesInOrderAndStopsAtReadOnly) {
  files.AddFile("D:\\MAIL\\1.MSG");
  files.AddFile("D:\\MAIL\\hidden.msg", "", DosAttributes::kHidden);
  // No attribute is given here; the leading dot alone keeps this file from being an ordinary
  // match.
  files.AddFile("D:\\MAIL\\.dot.msg");
  files.AddFile("D:\\MAIL\\system.MSG", "", DosAttributes::kSystem);
  files.AddFile("D:\\MAIL\\2.msg", "text");
  files.AddFile("D:\\MAIL\\KEEP.TXT");
  files.AddFile("D:\\MAIL\\3.MSG", "", DosAttributes::kReadOnly | DosAttributes::kArchive);
  files.AddFile("D:\\MAIL\\4.MSG");
  files.SelectDrive("D");
  files.ChangeDirectory("\\MAIL");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "1.MSG");
  // The failure does not undo the deletions made before it: 1.MSG and 2.msg are gone in the list
  // below.
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("*.msg"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(files.FileNames("D:\\MAIL"),
            (Names{"hidden.msg", ".dot.msg", "system.MSG", "KEEP.TXT", "3.MSG", "4.MSG"}));
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "3.MSG");  // read-only files are ordinary
}

TEST_F(MemoryDosFilesTest, DeletionWithoutAnOrdinaryMatchFails) {
  files.AddFile("D:\\MAIL\\hidden.msg", "", DosAttributes::kHidden);
  files.ChangeDirectory("D:\\MAIL");
  files.SelectDrive("D");
  // Finding nothing is not a failure here but an empty name, whereas deleting nothing is one.
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  // A hidden file is passed over before deletion is tried, so this mark has no effect. The access
  // failure below comes from BUSY.MSG, an ordinary match that cannot be deleted.
  files.SetUndeletable("D:\\MAIL\\hidden.msg");
  files.AddFile("D:\\MAIL\\BUSY.MSG");
  files.SetUndeletable("D:\\MAIL\\BUSY.MSG");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_TRUE(files.Exists("D:\\MAIL\\BUSY.MSG"));
}

// When the attributes are unknown, the file counts as an ordinary match, so that it is not
// silently skipped, but deletion stops at it with access denied.
TEST_F(MemoryDosFilesTest, AFileWhoseAttributesCannotBeReadOrDecodedIsFoundAndStays) {
  files.AddFile("D:\\MAIL\\1.MSG");
  files.AddFile("D:\\MAIL\\UNREAD.MSG");
  files.AddFile("D:\\MAIL\\2.MSG");
  files.SetAttributesUnreadable("D:\\MAIL\\UNREAD.MSG");
  files.AddFile("D:\\MAIL\\NET\\JUNK.MSG");
  files.SetDosAttribValue("D:\\MAIL\\NET\\JUNK.MSG", "junk");
  files.AddFile("D:\\MAIL\\NET\\HIDDEN.MSG");
  // The value sets the hidden bit, so this file is passed over and outlives both deletions in this
  // directory.
  files.SetDosAttribValue("D:\\MAIL\\NET\\HIDDEN.MSG", "0x2");
  files.AddFile("D:\\MAIL\\NET\\PLAIN.MSG", "", DosAttributes::kSystem);
  // The system bit given on the line above would have hidden the file from the pattern; 0x20 is
  // the archive bit alone, which makes it an ordinary match.
  files.SetDosAttribValue("D:\\MAIL\\NET\\PLAIN.MSG", "0x20");  // replaces the bits given
  files.SelectDrive("D");

  files.ChangeDirectory("\\MAIL");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  // 1.MSG came before the unreadable file and was deleted; 2.MSG came after it and was not tried.
  EXPECT_EQ(files.FileNames("D:\\MAIL"), (Names{"UNREAD.MSG", "2.MSG"}));
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "UNREAD.MSG");

  files.ChangeDirectory("NET");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "JUNK.MSG");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(files.FileNames("D:\\MAIL\\NET"), (Names{"JUNK.MSG", "HIDDEN.MSG", "PLAIN.MSG"}));
  // Now the value can be decoded and sets the system bit. JUNK.MSG is passed over instead of
  // stopping the run, so the next deletion gets as far as PLAIN.MSG.
  files.SetDosAttribValue("D:\\MAIL\\NET\\JUNK.MSG", "0x4");
  files.DeleteMatchingFiles("*.MSG");
  EXPECT_EQ(files.FileNames("D:\\MAIL\\NET"), (Names{"JUNK.MSG", "HIDDEN.MSG"}));
}

// Two files whose names differ only in case share a directory, one empty and one with a line in
// it. Deleting by a plain name depends on which of them was opened last, not on which name fits
// best.
TEST_F(MemoryDosFilesTest, OnlyTheListFileOpenedLastIsDeletedAndOnlyWhenEmpty) {
  files.AddFile("C:\\BBS\\TOVRIN.BBS");
  files.AddFile("C:\\BBS\\tovrin.bbs", "D:\\MAIL\r\n");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }),
            FailureCode::kFileNotFound);  // nothing opened
  EXPECT_EQ(files.FileNames("C:\\BBS"), (Names{"TOVRIN.BBS", "tovrin.bbs"}));

  // The exact name wins, so this opens the empty file. It is remembered after CloseFile, and the
  // deletion further down relies on that.
  files.OpenOrCreateFile("TOVRIN.BBS");
  files.CloseFile();
  files.ChangeDirectory("D:\\MAIL");
  files.AddFile("D:\\MAIL\\TOVRIN.BBS");
  files.SelectDrive("D");
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }),
            FailureCode::kFileNotFound);  // opened in another directory
  files.SelectDrive("C");
  // The name given is exactly that of the file with the line, yet the empty TOVRIN.BBS goes,
  // because it is the one opened last.
  files.DeleteMatchingFiles("tovrin.bbs");
  EXPECT_EQ(files.FileNames("C:\\BBS"), Names{"tovrin.bbs"});
  EXPECT_EQ(files.Contents("C:\\BBS\\tovrin.bbs"), "D:\\MAIL\r\n");

  files.OpenOrCreateFile("TOVRIN.BBS");  // now the one that holds lines
  files.CloseFile();
  // This file was the last one opened, but it is not empty, so it is refused with access denied
  // rather than reported as not found.
  EXPECT_EQ(FailureOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }),
            FailureCode::kAccessDenied);
  EXPECT_EQ(files.Contents("C:\\BBS\\tovrin.bbs"), "D:\\MAIL\r\n");
}

TEST_F(MemoryDosFilesTest, OpenOrCreateFindsCreatesAndRefuses) {
  files.OpenOrCreateFile("TOVRIN.BBS");  // missing: created empty, under the name given
  EXPECT_TRUE(files.FileIsOpen());
  EXPECT_TRUE(files.FileIsOpenReadOnly());  // the program never writes into it
  EXPECT_EQ(files.FileLength(), 0);
  files.CloseFile();
  files.CloseFile();  // closing nothing does nothing
  EXPECT_EQ(files.FileNames("C:\\BBS"), Names{"TOVRIN.BBS"});
  // Asking for the length needs an open file, unlike CloseFile, which may be called at any time.
  EXPECT_EQ(FailureOf([&] { files.FileLength(); }), FailureCode::kFileNotOpen);

  // Adding a file under a name that exists replaces its contents: the empty file created above now
  // holds seven characters and a CR LF, hence the length of 9.
  files.AddFile("C:\\BBS\\TOVRIN.BBS", "D:\\MAIL\r\n", DosAttributes::kReadOnly);
  files.OpenOrCreateFile("tovrin.bbs");
  EXPECT_TRUE(files.FileIsOpenReadOnly());
  EXPECT_EQ(files.FileLength(), 9);
  files.CloseFile();
  files.AddFile("C:\\BBS\\OTHER.BBS", "x");  // an ordinary file is opened for reading too
  files.OpenOrCreateFile("OTHER.BBS");
  EXPECT_TRUE(files.FileIsOpenReadOnly());
  files.CloseFile();

  files.SetUnopenable("C:\\BBS\\TOVRIN.BBS");
  EXPECT_EQ(FailureOf([&] { files.OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  files.AddDirectory("C:\\BBS\\AREA");
  EXPECT_EQ(FailureOf([&] { files.OpenOrCreateFile("AREA"); }), FailureCode::kAccessDenied);
  // Write protection matters here because NEW.BBS is missing and would have to be created. The
  // refusal must leave no file behind.
  files.SetWriteProtected('C');
  EXPECT_EQ(FailureOf([&] { files.OpenOrCreateFile("NEW.BBS"); }), FailureCode::kAccessDenied);
  EXPECT_FALSE(files.Exists("C:\\BBS\\NEW.BBS"));
  // The last successful open was closed, and none of the three refused ones left a file open.
  EXPECT_FALSE(files.FileIsOpen());
}

// A CR ends a line and takes a directly following LF with it, a lone LF stays inside the line, and
// 0x1A ends the text. So "D:\MAIL" ends at CR LF, ";x\ny" at a lone CR, and "LAST" at the 0x1A,
// with "GONE" never read.
TEST_F(MemoryDosFilesTest, ReadsTextByTheLineRules) {
  files.AddFile("C:\\BBS\\TOVRIN.BBS",
                "D:\\MAIL\r\n;x\ny\rLAST\x1A"
                "GONE\r\n");
  EXPECT_EQ(FailureOf([&] { files.AtEndOfText(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(FailureOf([&] { files.ReadTextLine(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(FailureOf([&] { files.OpenTextFile("MISSING.BBS"); }), FailureCode::kFileNotFound);
  files.OpenTextFile("tovrin.BBS");
  std::vector<Text> lines;
  while (!files.AtEndOfText()) lines.push_back(files.ReadTextLine());
  EXPECT_EQ(lines, (Names{"D:\\MAIL", ";x\ny", "LAST"}));
  // Reading past the end fails instead of returning an empty line, so a reader has to ask
  // AtEndOfText first.
  EXPECT_EQ(FailureOf([&] { files.ReadTextLine(); }), FailureCode::kReadFault);
}

// The one injector of the file system, over the double: it records every call, fails the
// chosen one without forwarding it, and refuses what could never fail.
TEST_F(MemoryDosFilesTest, FaultsFailTheNthCallOnlyAndRecordEveryCall) {
  files.AddFile("C:\\BBS\\TOVRIN.BBS", "A\r\nB\r\nC\r\n");
  FaultyDosFiles faults(files);
  // Calls are counted separately for each operation, so this hits the second ReadTextLine however
  // many other calls come between.
  faults.FailOperation("ReadTextLine", 2, FailureCode::kReadFault);
  faults.FailOperation("FirstMatchingFile", 1, FailureCode::kAccessDenied);
  faults.OpenTextFile("TOVRIN.BBS");
  EXPECT_EQ(faults.ReadTextLine(), "A");
  EXPECT_EQ(FailureOf([&] { faults.ReadTextLine(); }), FailureCode::kReadFault);
  EXPECT_EQ(faults.ReadTextLine(), "B");  // the failed call read nothing
  EXPECT_EQ(FailureOf([&] { faults.FirstMatchingFile("*.BBS"); }), FailureCode::kAccessDenied);
  // The fault was set for the first call alone, so the same call now reaches the double and finds
  // the file.
  EXPECT_EQ(faults.FirstMatchingFile("*.BBS"), "TOVRIN.BBS");
  faults.CloseFile();
  EXPECT_FALSE(files.FileIsOpen());
  // Failed calls are listed as well: three reads appear although only two lines were read.
  EXPECT_EQ(faults.CallTexts(),
            (std::vector<std::string>{"OpenTextFile(TOVRIN.BBS)", "ReadTextLine", "ReadTextLine",
                                      "ReadTextLine", "FirstMatchingFile(*.BBS)",
                                      "FirstMatchingFile(*.BBS)", "CloseFile"}));
  EXPECT_EQ(faults.CallTexts("Read"),
            (std::vector<std::string>{"ReadTextLine", "ReadTextLine", "ReadTextLine"}));
  // An unknown operation, an operation that cannot fail and a count below one are rejected at
  // once. Otherwise a mistyped fault would never strike and the test would pass without testing
  // it.
  EXPECT_THROW(faults.FailOperation("ReadLine", 1, FailureCode::kReadFault), std::invalid_argument);
  EXPECT_THROW(faults.FailOperation("CloseFile", 1, FailureCode::kReadFault),
               std::invalid_argument);
  EXPECT_THROW(faults.FailOperation("ReadTextLine", 0, FailureCode::kReadFault),
               std::invalid_argument);
}

// Names are found without regard to case by the rules, the exact name first, else the first in
// byte order; the set-up helpers take every name exactly as it was added.
TEST_F(MemoryDosFilesTest, TheRulesFindNamesWithoutRegardToCaseTheHelpersOnlyExactly) {
  files.AddDirectory("D:\\mail\\Net");  // another directory than D:\MAIL\NET
  files.AddFile("D:\\mail\\Net\\IN.MSG");
  files.SelectDrive("D");
  // Each row gives the path to enter, the directory expected afterwards in its stored spelling,
  // and the first match there, which tells the two directories apart.
  struct LookupCase {
    const char* path;
    const char* current;
    const char* first;
  };
  // The choice is made name by name. In the first row "mail" is exact and "NET" then finds "Net"
  // inside it. In the third "Mail" has no exact partner, and "MAIL" sorts before "mail" because
  // capitals have the lower byte values; the search goes on inside it and ends in the empty
  // D:\MAIL\NET.
  const LookupCase cases[] = {
      {"D:\\mail\\NET", "D:\\mail\\Net", "IN.MSG"},
      {"D:\\MAIL\\net", "D:\\MAIL\\NET", ""},
      {"d:\\Mail\\Net", "D:\\MAIL\\NET", ""},  // no exact name: the first in byte order
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.path);
    files.ChangeDirectory(c.path);
    EXPECT_EQ(files.CurrentDirectory(), c.current);
    EXPECT_EQ(files.FirstMatchingFile("*.msg"), c.first);
  }

  EXPECT_TRUE(files.Exists("D:\\mail\\Net\\IN.MSG"));
  EXPECT_FALSE(files.Exists("D:\\mail\\Net\\in.msg"));
  EXPECT_FALSE(files.Exists("D:\\MAIL\\NET\\IN.MSG"));
  // Exists answers for directories too, and just as exactly: MAIL and mail are there, Mail is not.
  EXPECT_FALSE(files.Exists("D:\\Mail"));
  // The helpers do not create a missing parent for a file, and they refuse a path that names no
  // stored directory, so a typing error in a test's set-up comes to light at once.
  EXPECT_THROW(files.AddFile("D:\\Mail\\A.MSG"), std::invalid_argument);
  EXPECT_THROW(files.AddFile("D:\\NONE\\A.MSG"), std::invalid_argument);
  EXPECT_THROW(files.AddFile("MAIL\\A.MSG"), std::invalid_argument);  // no full path
  EXPECT_THROW(files.Contents("D:\\mail\\Net\\in.msg"), std::invalid_argument);
  EXPECT_THROW(files.AddDirectory("E:\\MAIL"), std::invalid_argument);
}

}  // namespace
}  // namespace tovrin
