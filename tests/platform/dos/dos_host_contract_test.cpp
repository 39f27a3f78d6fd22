#include "support/dos_host_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doubles/memory_dos_host.h"
#include "platform/dos/dos_attributes.h"
#include "platform/dos/portable_dos_files.h"
#include "platform/failure.h"
#include "support/host_test_support.h"

namespace tovrin {
namespace {

// --- Drives and the home directory ---

TEST_P(DosHostContractTest, HomeIsTheCurrentDirectoryOnTheDriveWithTheLongestRoot) {
  // Bb exists only because its name begins like Bbs. Mapped as a root, it must not claim the
  // directory Bbs.
  tree->Dir("Bbs/Mail");
  tree->Dir("Bb");
  struct HomeCase {
    const char* what;
    TreeDrives drives;
    std::string cwd;
    std::string home;
  };
  // In the third case both roots contain Bbs/Mail. E's root, Bbs, is the longer one, so only Mail
  // remains below it and home is E:\Mail.
  const HomeCase cases[] = {
      {"a mapped drive, the folders' own names", {{'D', ""}}, "Bbs/Mail", "D:\\Bbs\\Mail"},
      {"the root of a drive", {{'D', ""}}, "", "D:\\"},
      {"the longest root wins", {{'D', ""}, {'E', "Bbs"}}, "Bbs/Mail", "E:\\Mail"},
      {"a missing root of another drive is no failure",
       {{'D', ""}, {'E', "missing"}},
       "Bbs",
       "D:\\Bbs"},
      {"a root that is not a prefix by name only", {{'D', ""}, {'E', "Bb"}}, "Bbs", "D:\\Bbs"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the lambda so that the started file system is still there for the check
    // after it.
    std::unique_ptr<DosFileSystem> files;
    const std::optional<Failure> failure = FailureOf([&] { files = Started(c.drives, c.cwd); });
    ASSERT_FALSE(failure) << failure->where;
    EXPECT_EQ(files->CurrentDirectory(), c.home);
  }
}

TEST_P(DosHostContractTest, AnUnusableMappingOrCurrentDirectoryIsABrokenInstallation) {
  tree->Dir("c");
  tree->Dir("Bbs");
  tree->Dir("elsewhere");
  struct BrokenCase {
    const char* what;
    TreeDrives drives;
    std::string cwd;
    std::string words;
  };
  // The first case also maps the letter the tree itself lies on, to the folder c, so that neither
  // of its two drives contains "elsewhere". The second has a drive that would contain the
  // directory, but the directory does not exist.
  const BrokenCase cases[] = {
      {"outside every drive",
       {{tree->TreeDrive(), "c"}, {'D', "Bbs"}},
       "elsewhere",
       "the current directory is on no drive (set TOVRIN_DRIVE_<letter>)"},
      {"a current directory that is gone",
       {{'D', ""}},
       "gone",
       "the current directory cannot be found"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Failure> failure = FailureOf([&] { Started(c.drives, c.cwd); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, FailureCode::kBrokenInstallation);
    EXPECT_EQ(failure->where, c.words);
  }
}

TEST_P(DosHostContractTest, DrivesThatAreNotPresentOrNotReady) {
  // AbsentDrive may give 0 for no free letter. The string then still has one character, so testing
  // absent[0] is valid.
  const std::string absent(1, tree->AbsentDrive());
  ASSERT_NE(absent[0], 0) << "every letter has a drive";
  // E is mapped to a folder that does not exist yet, which makes it not ready. A letter without
  // any mapping is an invalid drive instead.
  auto files = Started({{'D', ""}, {'E', "later"}}, "");
  EXPECT_EQ(CodeOf([&] { files->ChangeDirectory("E:\\"); }), FailureCode::kDriveNotReady);
  EXPECT_EQ(CodeOf([&] { files->ChangeDirectory(absent + ":\\"); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(files->CurrentDirectory(), "D:\\");

  // A drive that is not ready is asked again each time: once its folder is there, it is.
  tree->Dir("later/In");
  ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("E:\\In"); }), std::nullopt);
  // Entering E:\In set only E's own current directory. D stayed the current drive, so E has to be
  // selected before CurrentDirectory reports it.
  files->SelectDrive("e");
  EXPECT_EQ(files->CurrentDirectory(), "E:\\In");

  // On a drive that is not present nothing can be found or opened, and nothing fails wrongly.
  files->SelectDrive(absent);
  EXPECT_EQ(files->CurrentDirectory(), absent + ":\\");
  EXPECT_EQ(CodeOf([&] { files->FirstMatchingFile("*.MSG"); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kInvalidDrive);
  EXPECT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kInvalidDrive);
}

TEST_P(DosHostContractTest, SelectDriveFailsOnlyForNoLetter) {
  auto files = OnD();
  // None of these begins with a letter, and the empty string has no first character at all. A
  // refused call must leave D selected.
  for (const char* bad : {"", "1", "\\", " ", ":"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(CodeOf([&] { files->SelectDrive(bad); }), FailureCode::kInvalidDrive);
    EXPECT_EQ(files->CurrentDirectory(), "D:\\");
  }
  files->SelectDrive("zebra");  // only the first character counts
  EXPECT_EQ(files->CurrentDirectory(), "Z:\\");
  files->SelectDrive("d");
  EXPECT_EQ(files->CurrentDirectory(), "D:\\");
}

// --- Paths ---

TEST_P(DosHostContractTest, EachPathFormEntersTheDirectoryItNames) {
  tree->Dir("d/A/B");
  tree->Dir("d/X/Y");
  tree->Dir("e/M/N");
  struct PathCase {
    const char* what;
    std::vector<std::string> paths;
    std::string currentOfD;
    std::string currentOfE;
  };
  // Each drive remembers a directory of its own. After E:\M, the path E:N starts from there and
  // ends in E:\M\N while D stays at its root. In the dot-dot case the names go A, B, back twice to
  // the root, then X and Y.
  const PathCase cases[] = {
      {"a full path", {"D:\\A\\B"}, "D:\\A\\B", "E:\\"},
      {"lower-case drive, slashes, doubled and trailing", {"d:/A//B/"}, "D:\\A\\B", "E:\\"},
      {"from the root of the current drive", {"D:\\X", "\\A"}, "D:\\A", "E:\\"},
      {"from the current directory", {"A", "B"}, "D:\\A\\B", "E:\\"},
      {"dot and dot-dot on the names", {"D:\\A\\.\\B\\..\\..\\X\\Y"}, "D:\\X\\Y", "E:\\"},
      {"another drive keeps its own", {"E:\\M", "E:N"}, "D:\\", "E:\\M\\N"},
      {"a drive alone names its current directory", {"E:\\M", "E:"}, "D:\\", "E:\\M"},
      {"dot-dot from another drive's current directory", {"E:\\M\\N", "E:.."}, "D:\\", "E:\\M"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new file system for each case, started at the root of D, so that no directory entered by
    // an earlier case carries over.
    auto files = Started({{'D', "d"}, {'E', "e"}}, "d");
    for (const std::string& path : c.paths) {
      const std::optional<Failure> failure = FailureOf([&] { files->ChangeDirectory(path); });
      ASSERT_FALSE(failure) << path << ": " << failure->where;
    }
    // D is read first because it is still the current drive: none of the paths, not even those on
    // E, switches drives.
    EXPECT_EQ(files->CurrentDirectory(), c.currentOfD);
    files->SelectDrive("E");
    EXPECT_EQ(files->CurrentDirectory(), c.currentOfE);
  }
}

TEST_P(DosHostContractTest, APathThatCannotBeEnteredFailsAndLeavesTheCurrentDirectory) {
  tree->Dir("d/A/B");
  tree->File("d/A/file.txt");
  // Lies one level below the starting directory, so that a wrong move into B would show up in the
  // search at the end of each case.
  tree->File("d/A/B/in-b.msg");
  const std::string absent(1, tree->AbsentDrive());
  ASSERT_NE(absent[0], 0) << "every letter has a drive";
  struct BadPath {
    const char* what;
    std::string path;
    FailureCode code;
  };
  // Every case starts in D:\A, so "..\..\.." reaches the root with its first step and must fail on
  // the second. D:\A* is refused although a folder A would match it as a pattern. The first NUL
  // path would name the existing D:\A\B if it were cut at the NUL, so it must be refused as a
  // whole.
  const BadPath cases[] = {
      {"dot-dot at the root", "D:\\..", FailureCode::kPathNotFound},
      {"dot-dot above the root", "D:\\A\\..\\..", FailureCode::kPathNotFound},
      {"relative dot-dot above the root", "..\\..\\..", FailureCode::kPathNotFound},
      {"a missing directory", "D:\\Nope", FailureCode::kPathNotFound},
      {"a file as a directory", "D:\\A\\file.txt", FailureCode::kPathNotFound},
      {"a star", "D:\\A*", FailureCode::kPathNotFound},
      {"a question mark", "D:\\A\\?", FailureCode::kPathNotFound},
      {"a NUL byte", std::string("D:\\A\\B\0..", 9), FailureCode::kPathNotFound},
      {"a NUL byte cutting a name", std::string("A\0B", 3), FailureCode::kPathNotFound},
      {"no letter before the colon", "1:\\A", FailureCode::kInvalidDrive},
      {"a drive that is not present", absent + ":\\A", FailureCode::kInvalidDrive},
      {"the empty path", "", FailureCode::kPathNotFound},
  };
  for (const BadPath& c : cases) {
    SCOPED_TRACE(c.what);
    auto files = Started({{'D', "d"}}, "d/A");
    EXPECT_EQ(CodeOf([&] { files->ChangeDirectory(c.path); }), c.code);
    EXPECT_EQ(files->CurrentDirectory(), "D:\\A");
    // The reported path alone could be right while searches went elsewhere. Finding file.txt shows
    // that A is still the directory in use.
    EXPECT_EQ(files->FirstMatchingFile("*.*"), "file.txt");
  }
}

// --- Files ---

TEST_P(DosHostContractTest, OnlyOrdinaryMatchingFilesAreFoundAndDeleted) {
  struct EntryCase {
    const char* what;
    std::string name;
    bool directory;
    std::uint32_t attributes;  // DOS attributes given the host's way; 0: left as made
    bool ordinary;
  };
  // Hidden or system makes a file invisible to both the search and the deletion, whatever other
  // bits are set, while archive alone changes nothing. The name a.msgx catches a comparison that
  // looks at only three letters of the extension.
  const EntryCase cases[] = {
      {"a plain file", "a.msg", false, 0, true},
      {"mixed case", "NET.Msg", false, 0, true},
      {"archive only", "ar.msg", false, DosAttributes::kArchive, true},
      {"not matching: a longer extension", "a.msgx", false, 0, false},
      {"not matching: no dot", "MSG", false, 0, false},
      {"hidden", "h.msg", false, DosAttributes::kHidden, false},
      {"system", "s.msg", false, DosAttributes::kSystem, false},
      {"hidden and archive", "ha.msg", false, DosAttributes::kHidden | DosAttributes::kArchive,
       false},
      {"hidden, system and read-only", "hsr.msg", false,
       DosAttributes::kHidden | DosAttributes::kSystem | DosAttributes::kReadOnly, false},
      {"a folder", "dir.msg", true, 0, false},
  };
  int n = 0;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own directory, so that an entry left by one case cannot match in the next.
    const std::string dir = "area" + std::to_string(++n);
    const std::string entry = dir + "/" + c.name;
    tree->File(dir + "/keep.txt");
    if (c.directory) {
      tree->Dir(entry);
    } else {
      tree->File(entry, "message");
    }
    // GTEST_SKIP returns from the whole test, so the cases after this one are not run either. The
    // two plain files at the head of the table have been checked by then.
    if (c.attributes != 0 && !tree->SetAttributes(entry, c.attributes)) {
      GTEST_SKIP() << "this host keeps no DOS attributes here";
    }

    auto files = OnD(dir);
    // The pattern matches without regard to case, but the name comes back as it is stored:
    // NET.Msg, not NET.MSG. No match gives an empty string, not a failure.
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), c.ordinary ? c.name : "");
    // The wrapped code gives both branches a common type, since std::nullopt and a bare
    // FailureCode have none.
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }),
              c.ordinary ? std::nullopt : std::optional(FailureCode::kFileNotFound));
    EXPECT_EQ(tree->Exists(entry), !c.ordinary);
    EXPECT_TRUE(tree->Exists(dir + "/keep.txt"));
  }
}

TEST_P(DosHostContractTest, AReadOnlyFileIsFoundButNeverDeleted) {
  struct ReadOnlyCase {
    const char* what;
    std::uint32_t attributes;  // 0: made read-only the host's own way
  };
  const ReadOnlyCase cases[] = {
      {"read-only the host's way", 0},
      {"DOS read-only", DosAttributes::kReadOnly},
      {"DOS read-only and archive", DosAttributes::kReadOnly | DosAttributes::kArchive},
  };
  int n = 0;
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "ro" + std::to_string(++n);
    tree->File(dir + "/r.msg", "keep me");
    if (c.attributes == 0) {
      tree->MakeReadOnly(dir + "/r.msg");
    } else if (!tree->SetAttributes(dir + "/r.msg", c.attributes)) {
      // Only this case is passed over. The first one, which needs no DOS attributes, is checked on
      // every host.
      continue;
    }
    auto files = OnD(dir);
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "r.msg");
    // Read-only differs from hidden here: the file counts as a match, so the failure is denied
    // access and not a missing file.
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
    EXPECT_EQ(tree->Contents(dir + "/r.msg"), "keep me");
  }
}

TEST_P(DosHostContractTest, TheDeletionStopsAtAReadOnlyFileInTheDirectorysOrder) {
  // Starting at 100 gives the names f100.msg to f119.msg, all of the same length.
  for (int i = 0; i < 20; ++i) tree->File("Area/f" + std::to_string(100 + i) + ".msg", "m");
  tree->File("Area/other.txt");
  std::vector<std::string> order;
  // The order is asked of the tree, not assumed to be sorted, because a directory may list its
  // entries in any order and the deletion follows that order.
  for (const std::string& name : tree->Names("Area")) {
    if (name != "other.txt") order.push_back(name);
  }
  ASSERT_EQ(order.size(), 20u);
  // With 20 files this is index 10, so there are files on both sides of the read-only one.
  const std::size_t stop = order.size() / 2;
  tree->MakeReadOnly("Area/" + order[stop]);

  auto files = OnD("Area");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    // Entries 0 to 9 are deleted before the failure and stay deleted. The read-only entry 10 and
    // everything after it remain.
    EXPECT_EQ(tree->Exists("Area/" + order[i]), i >= stop);
  }
  EXPECT_TRUE(tree->Exists("Area/other.txt"));
}

TEST_P(DosHostContractTest, DeleteMatchingFilesFailsWhenNothingMatches) {
  tree->File("Area/a.txt");
  auto files = OnD("Area");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  // A name without wildcards works as a pattern too, again without regard to case. The same call
  // fails the second time because its one match is gone.
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("A.TXT"); }), std::nullopt);
  EXPECT_FALSE(tree->Exists("Area/a.txt"));
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("A.TXT"); }), FailureCode::kFileNotFound);
}

// --- The list file ---

TEST_P(DosHostContractTest, TheListFileOpenedInOneDirectoryIsNeverDeletedInAnother) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "an empty list file" : "a missing list file, created");
    // The rounds share one tree, so each uses a folder of its own. The second begins with a folder
    // that has never held a list file.
    const std::string one = existed ? "One" : "Made";
    if (existed) {
      tree->File(one + "/TOVRIN.BBS");
    } else {
      tree->Dir(one);
    }
    tree->File("Two/TOVRIN.BBS");
    auto files = OnD(one);
    files->OpenOrCreateFile("TOVRIN.BBS");
    // The file is closed before any deletion, so the file system must remember which file it
    // opened, and not rely on its being open.
    files->CloseFile();
    ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\Two"); }), std::nullopt);
    // The name matches a file in Two, yet the call reports that nothing was found, because that
    // file is not the one opened as the list file.
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("TOVRIN.BBS"); }),
              FailureCode::kFileNotFound);
    EXPECT_TRUE(tree->Exists("Two/TOVRIN.BBS"));
    // Back where it was opened, it is deleted, once.
    ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\" + one); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("TOVRIN.BBS"); }), std::nullopt);
    EXPECT_FALSE(tree->Exists(one + "/TOVRIN.BBS"));
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("TOVRIN.BBS"); }),
              FailureCode::kFileNotFound);
  }
}

TEST_P(DosHostContractTest, AFolderNamedAsTheListFileIsRefusedAndNothingIsCreated) {
  tree->Dir("Bbs/TOVRIN.BBS");
  auto files = OnD("Bbs");
  EXPECT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  // The refused open must not leave a file half open, so asking for a length fails as it does with
  // no file.
  EXPECT_EQ(CodeOf([&] { files->FileLength(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(CodeOf([&] { files->OpenTextFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  // The folder is still the only entry, so no file was created beside it.
  EXPECT_EQ(tree->Names("Bbs"), std::vector<std::string>{"TOVRIN.BBS"});
}

// --- Text files ---

TEST_P(DosHostContractTest, TextLinesAreReadFromARealFileByTheLineRules) {
  int n = 0;
  for (const HostTextCase& c : HostTextCases()) {
    SCOPED_TRACE(c.what);
    const std::string dir = "text" + std::to_string(++n);
    // Stored in lower case and opened in upper case below, so each case also relies on the name
    // being matched without regard to case.
    tree->File(dir + "/tovrin.bbs", c.bytes);
    auto files = OnD(dir);
    files->OpenTextFile("TOVRIN.BBS");
    EXPECT_EQ(ReadAllLines(*files), c.lines);
    // After the last line a further read is a failure, not an empty line, so callers have to test
    // for the end first.
    EXPECT_EQ(CodeOf([&] { files->ReadTextLine(); }), FailureCode::kReadFault);
    files->CloseFile();
  }
}

TEST_P(DosHostContractTest, TextFileFailures) {
  // One line without any line end, so the reader cannot finish it before the length limit is met.
  tree->File("Bbs/long.bbs", std::string(32751, 'L'));
  tree->File("Bbs/ro.bbs", "ONE\r\n");
  tree->MakeReadOnly("Bbs/ro.bbs");
  auto files = OnD("Bbs");
  EXPECT_EQ(CodeOf([&] { files->AtEndOfText(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(CodeOf([&] { files->ReadTextLine(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(CodeOf([&] { files->OpenTextFile("MISSING.BBS"); }), FailureCode::kFileNotFound);
  // Files matching this pattern exist, so the failure shows that opening takes the star as part of
  // a name and does not expand it.
  EXPECT_EQ(CodeOf([&] { files->OpenTextFile("*.BBS"); }), FailureCode::kFileNotFound);

  files->OpenTextFile("LONG.BBS");
  EXPECT_EQ(CodeOf([&] { files->ReadTextLine(); }), FailureCode::kLineTooLong);

  // Opening another file closes the one that was open: one file at a time.
  files->OpenTextFile("RO.BBS");
  // The length counts the line end, 3 + 2 = 5 bytes, while the line itself comes back without it.
  // Being read-only does not keep the file from being opened for reading.
  EXPECT_EQ(files->FileLength(), 5);
  EXPECT_EQ(files->ReadTextLine(), "ONE");
  EXPECT_TRUE(files->AtEndOfText());
  files->CloseFile();
  EXPECT_EQ(CodeOf([&] { files->AtEndOfText(); }), FailureCode::kFileNotOpen);
}

// --- The primitives alone ---

// The folder path below the root of drive D, opened.
std::unique_ptr<HostFolder> Opened(DosHost& host, const std::vector<Text>& names) {
  // The root is released when this function returns, so the folder handed back has to work without
  // it. Any error gives a null pointer, which callers must test before using the folder.
  std::unique_ptr<HostFolder> root;
  if (host.OpenRoot('D', root) != HostError::kNone) return nullptr;
  std::unique_ptr<HostFolder> folder;
  std::vector<Text> own;
  if (host.OpenFolder(*root, names, folder, own) != HostError::kNone) return nullptr;
  return folder;
}

TEST_P(DosHostContractTest, InspectTellsAFileAFolderAndAMissingNameApart) {
  tree->File("a/plain.msg", "12345");
  tree->File("a/other.msg", "1");
  tree->Dir("a/dir.msg");
  DosHost& host = tree->HostOnD();
  const std::unique_ptr<HostFolder> a = Opened(host, {"a"});
  ASSERT_NE(a, nullptr);

  using What = HostFacts::What;
  for (const InspectFor purpose : {InspectFor::kLookup, InspectFor::kSearch}) {
    SCOPED_TRACE(static_cast<int>(purpose));
    // One object serves all three calls, so each inspection must overwrite the answer of the one
    // before.
    HostFacts facts;
    host.Inspect(*a, "plain.msg", nullptr, purpose, facts);
    EXPECT_EQ(facts.what, What::kFile);
    host.Inspect(*a, "dir.msg", nullptr, purpose, facts);
    EXPECT_EQ(facts.what, What::kOther);
    host.Inspect(*a, "missing.msg", nullptr, purpose, facts);
    EXPECT_EQ(facts.what, What::kGone);
  }

  // For a search, the size; the identity is that of the file opened by its name, and no
  // other's.
  HostFacts plain;
  host.Inspect(*a, "plain.msg", nullptr, InspectFor::kSearch, plain);
  EXPECT_EQ(plain.size, 5u);
  HostFacts other;
  host.Inspect(*a, "other.msg", nullptr, InspectFor::kSearch, other);
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host.OpenFileForReading(*a, "plain.msg", file), HostError::kNone);
  HostIdentity identity;
  // The identity taken from an open file must equal the one found by inspecting its name. This is
  // what lets code recognise the same file reached in two ways.
  ASSERT_EQ(host.FileIdentity(*file, identity), HostError::kNone);
  EXPECT_EQ(plain.identity, identity);
  EXPECT_NE(other.identity, identity);
  std::uint64_t length = 0;
  ASSERT_EQ(host.FileLength(*file, length), HostError::kNone);
  EXPECT_EQ(length, 5u);
  std::string read;
  // Smaller than the 5-byte file, so that the content can only arrive through several reads.
  char buffer[2];
  std::size_t got = 0;
  // The end of the file is not an error: it is a successful read of 0 bytes. The check of got
  // after the loop tells that end from a read that failed part way.
  while (host.ReadFile(*file, buffer, sizeof buffer, got) == HostError::kNone && got > 0) {
    read.append(buffer, got);
  }
  EXPECT_EQ(read, "12345");
  EXPECT_EQ(got, 0u);

  std::unique_ptr<HostFile> none;
  EXPECT_EQ(host.OpenFileForReading(*a, "missing.msg", none), HostError::kNotFound);
  // A folder is reported differently from a missing name, and in neither case may the output
  // pointer be filled.
  EXPECT_EQ(host.OpenFileForReading(*a, "dir.msg", none), HostError::kNotAFile);
  EXPECT_EQ(none, nullptr);
}

// DeleteInspected takes no name: it acts on the file held by the latest inspection made for
// deletion. The order of calls therefore matters, and any inspection in between changes what a
// deletion would do.
TEST_P(DosHostContractTest, DeleteInspectedDeletesTheHeldFileOnlyAndOnce) {
  tree->File("a/a.msg", "a");
  tree->File("a/b.msg", "b");
  tree->Dir("a/dir.msg");
  DosHost& host = tree->HostOnD();
  const std::unique_ptr<HostFolder> a = Opened(host, {"a"});
  ASSERT_NE(a, nullptr);
  HostFacts facts;
  EXPECT_EQ(host.DeleteInspected(), HostError::kOther);  // nothing held yet

  // Inspecting for deletion both reports whether the file can be deleted and keeps hold of it for
  // the next call.
  host.Inspect(*a, "a.msg", nullptr, InspectFor::kDeletion, facts);
  ASSERT_EQ(facts.what, HostFacts::What::kFile);
  EXPECT_EQ(facts.deletable, HostFacts::Deletable::kYes);
  EXPECT_EQ(host.DeleteInspected(), HostError::kNone);
  EXPECT_FALSE(tree->Exists("a/a.msg"));
  EXPECT_TRUE(tree->Exists("a/b.msg"));
  EXPECT_EQ(host.DeleteInspected(), HostError::kOther);  // nothing held any more

  // Another inspection lets the held file go, undeleted; a folder is never held.
  host.Inspect(*a, "b.msg", nullptr, InspectFor::kDeletion, facts);
  host.Inspect(*a, "b.msg", nullptr, InspectFor::kSearch, facts);
  EXPECT_EQ(host.DeleteInspected(), HostError::kOther);
  host.Inspect(*a, "dir.msg", nullptr, InspectFor::kDeletion, facts);
  EXPECT_EQ(host.DeleteInspected(), HostError::kOther);
  EXPECT_TRUE(tree->Exists("a/b.msg"));
  EXPECT_TRUE(tree->Exists("a/dir.msg"));
}

TEST_P(DosHostContractTest, FoldersOpenBelowABaseAndSayWhyNot) {
  tree->Dir("d/A/B");
  tree->File("d/A/file");
  DosHost& host = tree->HostOnD();
  std::unique_ptr<HostFolder> root;
  ASSERT_EQ(host.OpenRoot('D', root), HostError::kNone);
  std::unique_ptr<HostFolder> b;
  std::vector<Text> own;
  ASSERT_EQ(host.OpenFolder(*root, {"d", "A", "B"}, b, own), HostError::kNone);
  // The names come back relative to the base that was given. Opening B below A later gives just B,
  // not the whole path from the root.
  EXPECT_EQ(own, (std::vector<Text>{"d", "A", "B"}));

  // The same folder, opened another way, is the same; another is not.
  std::unique_ptr<HostFolder> a;
  ASSERT_EQ(host.OpenFolder(*root, {"d", "A"}, a, own), HostError::kNone);
  std::unique_ptr<HostFolder> again;
  // Reaches B in two steps where b was opened in one, which gives two separate objects for one
  // folder. Only their identities can show that they are the same.
  ASSERT_EQ(host.OpenFolder(*a, {"B"}, again, own), HostError::kNone);
  EXPECT_EQ(own, std::vector<Text>{"B"});
  HostIdentity first;
  HostIdentity second;
  ASSERT_EQ(host.FolderIdentity(*b, first), HostError::kNone);
  ASSERT_EQ(host.FolderIdentity(*again, second), HostError::kNone);
  EXPECT_EQ(first, second);
  // Reuses second, so the comparison with first is now between B and its parent A.
  ASSERT_EQ(host.FolderIdentity(*a, second), HostError::kNone);
  EXPECT_NE(first, second);

  struct OpenCase {
    const char* what;
    std::vector<Text> names;
    HostError error;
  };
  const OpenCase cases[] = {
      {"a missing folder", {"d", "gone"}, HostError::kNotFound},
      {"a missing folder on the way", {"d", "gone", "B"}, HostError::kNotFound},
      {"a file", {"d", "A", "file"}, HostError::kNotAFolder},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HostFolder> none;
    // Filled beforehand to show that a failed open leaves the caller's list of names as it was.
    std::vector<Text> kept{"kept"};
    EXPECT_EQ(host.OpenFolder(*root, c.names, none, kept), c.error);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(kept, std::vector<Text>{"kept"});
  }
}

TEST_P(DosHostContractTest, AListingGivesEachEntryOnceWithItsTypeAndStartsAgain) {
  tree->File("l/f.msg");
  tree->Dir("l/sub");
  tree->Dir("empty");
  DosHost& host = tree->HostOnD();
  const std::unique_ptr<HostFolder> l = Opened(host, {"l"});
  ASSERT_NE(l, nullptr);
  // The second round opens a new listing on the same folder object, which must begin at the first
  // entry again and not where the last one stopped.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<HostListing> listing;
    ASSERT_EQ(host.OpenListing(*l, listing), HostError::kNone);
    std::map<std::string, HostType> seen;
    HostEntry entry;
    bool atEnd = false;
    // The end is reported by a successful call that sets atEnd, and the entry is not to be used
    // then. An error also ends the loop, and the check of atEnd after it tells the two apart.
    while (host.NextEntry(*listing, entry, atEnd) == HostError::kNone && !atEnd) {
      // emplace reports false for a name already in the map, so an entry listed twice fails here.
      EXPECT_TRUE(seen.emplace(std::string(entry.name), entry.type).second) << entry.name;
      EXPECT_FALSE(entry.hidden);
    }
    EXPECT_TRUE(atEnd);
    // Exactly f.msg and sub, so entries for the folder itself or its parent must not appear. The
    // count is checked before the lookups because operator[] would add a missing name.
    ASSERT_EQ(seen.size(), 2u);
    // A type the host does not give is unknown, never a guess.
    EXPECT_NE(seen["f.msg"], HostType::kNotAFile);
    EXPECT_NE(seen["sub"], HostType::kFile);
  }

  const std::unique_ptr<HostFolder> empty = Opened(host, {"empty"});
  ASSERT_NE(empty, nullptr);
  std::unique_ptr<HostListing> listing;
  ASSERT_EQ(host.OpenListing(*empty, listing), HostError::kNone);
  HostEntry entry;
  bool atEnd = false;
  // For an empty folder the very first call succeeds and is already at the end.
  EXPECT_EQ(host.NextEntry(*listing, entry, atEnd), HostError::kNone);
  EXPECT_TRUE(atEnd);
}

TEST_P(DosHostContractTest, CreateEmptyFileMakesANewFileAndNeverTakesAName) {
  tree->File("Bbs/taken.bbs", "taken");
  DosHost& host = tree->HostOnD();
  const std::unique_ptr<HostFolder> bbs = Opened(host, {"Bbs"});
  ASSERT_NE(bbs, nullptr);
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host.CreateEmptyFile(*bbs, "TOVRIN.BBS", file), HostError::kNone);
  // Starts at 1 so that the 0 expected below must have been written by the call.
  std::uint64_t length = 1;
  ASSERT_EQ(host.FileLength(*file, length), HostError::kNone);
  EXPECT_EQ(length, 0u);
  // Closes the new file before the tree looks at it by name.
  file.reset();
  EXPECT_TRUE(tree->Exists("Bbs/TOVRIN.BBS"));
  EXPECT_EQ(tree->Contents("Bbs/TOVRIN.BBS"), "");

  std::unique_ptr<HostFile> again;
  // An existing file is neither opened nor emptied. The check of its contents below would catch a
  // host that truncates it before failing.
  EXPECT_EQ(host.CreateEmptyFile(*bbs, "taken.bbs", again), HostError::kExists);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(tree->Contents("Bbs/taken.bbs"), "taken");
}

// --- The in-memory host ---

// The in-memory host's tree: drive C, the tree's top its folder C:\tree.
class MemoryTree : public HostTree {
 public:
  MemoryTree() { host_.NewEntry(DosPath{'C', {}}, "tree", true, {}); }

  // Walks down from the top and creates whichever folders are missing, so making "Bbs/Mail" after
  // "Bbs" adds only Mail. An empty path creates nothing.
  void Dir(const std::string& path) override {
    DosPath folder = top_;
    for (const Text& name : Parts(path)) {
      const MemoryDosHost::Entry* entry = host_.FindExact(folder, name);
      if (entry == nullptr) {
        host_.NewEntry(folder, name, true, {});
      } else {
        // A file in the way is a mistake in the test's layout. Fatal assertions return without a
        // value, so they can be used only in functions returning void.
        ASSERT_TRUE(entry->directory) << path;
      }
      folder.names.push_back(name);
    }
  }
  void File(const std::string& path, const std::string& contents) override {
    const auto [folder, name] = Split(path);
    // Makes the parent folders first. For "d/A/file.txt" the 12 characters less the 8 of the name
    // leave "d/A/", whose last slash Parts ignores.
    Dir(path.substr(0, path.size() - name.size()));
    if (MemoryDosHost::Entry* entry = host_.FindExact(folder, name)) {
      ASSERT_FALSE(entry->directory) << path;
      // Only the contents are replaced; attributes set earlier on the file stay.
      entry->file.contents = contents;
      return;
    }
    host_.NewEntry(folder, name, false, MemoryFile{contents, 0});
  }
  bool Exists(const std::string& path) override { return path.empty() || Find(path) != nullptr; }
  std::string Contents(const std::string& path) override {
    const MemoryDosHost::Entry* entry = Find(path);
    // A missing file gives a text no test expects, so a comparison fails with a readable message
    // instead of through a null pointer.
    return entry == nullptr ? "(no such file)" : entry->file.contents;
  }
  std::vector<std::string> Names(const std::string& path) override {
    const DosPath folder = At(path);
    std::vector<std::string> names;
    for (const MemoryDosHost::Entry& entry : host_.entries) {
      // Deleted entries stay in the host's list with a mark and have to be passed over. Only
      // direct children are taken, in the list's own order, which the test of the deletion order
      // relies on.
      if (!entry.removed && entry.parent == folder) names.push_back(entry.name);
    }
    return names;
  }
  bool SetAttributes(const std::string& path, std::uint32_t bits) override {
    MemoryDosHost::Entry* entry = Find(path);
    if (entry == nullptr) return false;
    // Replaces the whole set of bits, whereas MakeReadOnly adds its bit to those already there.
    entry->file.attributes = bits;
    return true;
  }
  void MakeReadOnly(const std::string& path) override {
    MemoryDosHost::Entry* entry = Find(path);
    ASSERT_NE(entry, nullptr) << path;
    entry->file.attributes |= DosAttributes::kReadOnly;
  }

  std::unique_ptr<DosFileSystem> Started(const TreeDrives& drives,
                                         const std::string& cwd) override {
    // The drives and the starting directory must be in place before Start, which works out the
    // current directory from them. If it cannot, its failure passes through to the caller, as the
    // tests of broken installations expect.
    Map(drives);
    host_.start = At(cwd);
    auto files = std::make_unique<PortableDosFiles>(host_);
    files->Start();
    return files;
  }
  DosHost& HostOnD() override {
    Map({{'D', ""}});
    std::array<HostDrive, 26> drives;
    std::string why;
    // Not fatal, because this function returns a reference and a fatal assertion could not leave
    // it. Only the success of the call matters here, so the drives it fills in are dropped.
    EXPECT_TRUE(host_.ReadDrives(drives, why)) << why;
    return host_;
  }
  char TreeDrive() override { return 'C'; }
  // A letter that no test maps. The tests themselves use C, D and E.
  char AbsentDrive() override { return 'Q'; }

 private:
  static std::vector<Text> Parts(const std::string& path) {
    std::vector<Text> names;
    std::size_t pos = 0;
    while (pos < path.size()) {
      // Without a further slash find gives npos, and the minimum turns that into the end of the
      // path. For "d/A" the pieces are 0 to 1 and 2 to 3, then pos becomes 4 and the loop ends.
      const std::size_t end = std::min(path.find('/', pos), path.size());
      // Skips the empty piece left by a doubled, leading or trailing slash.
      if (end > pos) names.push_back(path.substr(pos, end - pos));
      pos = end + 1;
    }
    return names;
  }
  // Only builds the path and does not ask whether it exists. That lets a test map a drive to a
  // missing folder or start in a directory that is gone.
  DosPath At(const std::string& path) const {
    DosPath at = top_;
    for (const Text& name : Parts(path)) at.names.push_back(name);
    return at;
  }
  std::pair<DosPath, Text> Split(const std::string& path) const {
    DosPath folder = At(path);
    Text name = folder.names.back();
    folder.names.pop_back();
    return {folder, name};
  }
  MemoryDosHost::Entry* Find(const std::string& path) {
    const auto [folder, name] = Split(path);
    return host_.FindExact(folder, name);
  }
  void Map(const TreeDrives& drives) {
    // Drives from an earlier call must not survive, since many tests start several file systems on
    // the same tree.
    for (std::optional<DosPath>& root : host_.mapped) root.reset();
    for (const auto& [letter, path] : drives) {
      // The letter must be an upper-case one from A to Z, as it is used as an index: D gives 3.
      host_.mapped[static_cast<std::size_t>(letter - 'A')] = At(path);
    }
  }

  MemoryDosHost host_;
  const DosPath top_{'C', {"tree"}};
};

// The parameter carries a function that makes a tree, not a tree, because GoogleTest keeps
// parameter values apart from the tests that use them. Each call returns a new tree with a host of
// its own.
INSTANTIATE_TEST_SUITE_P(Memory, DosHostContractTest,
                         ::testing::Values(HostTreeMaker{
                             "Memory", [] { return std::make_unique<MemoryTree>(); }}),
                         HostTreeName);

}  // namespace
}  // namespace tovrin
