/*
 * Checks how DOS paths, masks, list files and deletions behave on a real Windows or Wine file
 * system, where case, short names, streams, reparse points and sharing modes come into play. The
 * tests lay out files with direct Win32 calls in a scratch folder, map a drive letter onto it by a
 * TOVRIN_DRIVE_ setting, and then drive WindowsDosFiles through Start, ChangeDirectory, searches
 * and deletions. What is left on disk is read back outside the code under test. The fixture owns
 * the file system object, the handles that play other programs, and the folder, and lets them go
 * in that order. The last tests work one layer down, on WindowsDosHost, where the drives are read
 * before a root and its folders are opened.
 */
#include "platform/windows/dos_host.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_attributes.h"
#include "platform/dos/dos_host.h"
#include "platform/failure.h"
#include "support/host_test_support.h"
#include "support/windows_scratch_folder.h"

namespace tovrin {
namespace {

// The members are public because the case tables call them through a WindowsDosFilesTest&, which
// the test classes derived from it could not do with protected members.
class WindowsDosFilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    root_ = MakeScratchFolder(why);
    ASSERT_FALSE(root_.empty()) << why;
  }

  void TearDown() override {
    // The file system object and the held handles go before the folder: a directory or file open
    // without delete sharing would keep RemoveTree from removing it.
    files_.reset();
    for (HANDLE handle : held_) CloseHandle(handle);
    // Wine lists no link whose target is gone: Linux removes what it made.
    if (!unixRoot_.empty()) RunLinux("rm -rf '" + unixRoot_ + "'", root_);
    RemoveTree(L"\\\\?\\" + Wide(root_));
  }

  // relative: a path below the temporary folder, "\" between names.
  std::string P(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "\\" + relative;
  }
  std::wstring Long(const std::string& relative) const { return L"\\\\?\\" + Wide(P(relative)); }
  // "@" stands for the temporary folder at the start of a setting.
  std::string Expand(const std::string& value) const {
    // "@\Bbs" becomes root_ + "\Bbs". A value without the leading "@", such as "C:bbs", passes
    // unchanged, which lets a test hand over a malformed setting.
    return value.rfind('@', 0) == 0 ? root_ + value.substr(1) : value;
  }

  void Dir(const std::string& relative) { MakeFolders(Long(relative)); }
  // Tests rely on the folders above the file being made too, and on an existing file being
  // rewritten. The assertion leaves this helper alone on failure; the calling test runs on.
  void File(const std::string& relative, const std::string& contents = "") {
    const std::string why = MakeFile(Long(relative), contents);
    ASSERT_TRUE(why.empty()) << relative << ": " << why;
  }
  void Attributes(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(Long(relative).c_str(), attributes))
        << relative << ": " << ErrorText(GetLastError());
  }
  // Opens a file as another program would, sharing only what share says, until the test ends.
  HANDLE Hold(const std::string& relative, DWORD access, DWORD share) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
    HANDLE file = CreateFileW(Long(relative).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A failed open is handed back for the test to judge but not recorded, so TearDown closes real
    // handles.
    if (file != INVALID_HANDLE_VALUE) held_.push_back(file);
    return file;
  }
  void Release(HANDLE handle) {
    // Taken off the list before it is closed, or TearDown would close the same handle a second
    // time. Since this changes held_, callers that release several handles loop over a copy.
    std::erase(held_, handle);
    CloseHandle(handle);
  }
  bool Exists(const std::string& relative) const { return PathExists(Long(relative)); }
  std::string Contents(const std::string& relative) const { return ContentsOf(Long(relative)); }
  // The names of a folder in the system's own order.
  std::vector<std::string> HostOrder(const std::string& relative) const {
    return NamesIn(Long(relative));
  }

  // Builds the object, keeps it in files_ and starts it. The reference lasts until the next call
  // of Started or OnD, which replaces the object. files_ is set before Start runs, so it is filled
  // even when Start fails. findFirst lets a test supply its own answer to the call that begins a
  // listing.
  WindowsDosFiles& Started(const Env& env, const std::string& cwd,
                           WindowsDosHost::FindFirstCall findFirst = nullptr) {
    Env expanded;
    for (const auto& [name, value] : env) expanded[name] = Expand(value);
    files_ = std::make_unique<WindowsDosFiles>(Lookup(expanded), Wide(P(cwd)), findFirst);
    files_->Start();
    return *files_;
  }
  // Drive D is the temporary folder.
  WindowsDosFiles& OnD(const std::string& cwd = "") {
    return Started({{"TOVRIN_DRIVE_D", "@"}}, cwd);
  }

  // Under Wine: a symbolic link link -> target made by Linux itself (ln -s), which Wine shows
  // as a plain file or folder, never as a reparse point. False where no Linux is beneath.
  bool LinuxLink(const std::string& target, const std::string& link) {
    const std::optional<std::string> top = UnixNameOf(Long(""));
    const std::optional<std::string> from = UnixNameOf(Long(target));
    const std::optional<std::string> to = UnixNameOf(Long(link));
    if (!top || !from || !to) return false;
    // Set before ln runs, so that TearDown removes the tree through Linux even if the new link
    // turns out not to be visible from here.
    unixRoot_ = *top;
    return RunLinux("ln -s '" + *from + "' '" + *to + "'", root_) && Exists(link);
  }

  std::string root_;  // the temporary folder as Windows writes it: C:\...\tovrin-host-1-1
  std::unique_ptr<WindowsDosFiles> files_;
  std::vector<HANDLE> held_;
  std::string unixRoot_;  // the temporary folder's Linux path, once Linux has made a link in it
};

// --- Drives and the home directory ---

// Where Windows alone decides the home: its real drives, names compared without regard to case,
// a setting's spelling, a name ending in a dot.
TEST_F(WindowsDosFilesTest, HomeIsFoundOnARealDriveWithoutRegardToCaseOrSpelling) {
  Dir("Bbs\\Mail");
  // Target for the case that maps the scratch folder's own drive letter elsewhere.
  Dir("c\\x");
  Dir("Trail.");
  Dir("Trail");
  const std::string real = P("Bbs\\Mail");  // on the real drive the temporary folder is on
  struct HomeCase {
    const char* what;
    Env env;
    std::string cwd;
    std::string home;
  };
  // The home is expected under the mapped drive that contains it. With E set to "@\Bbs\", the
  // directory root_\Bbs\Mail becomes E:\Mail. In the mapped-over case, if the scratch folder is on
  // C, then C stands for root_\c and the directory root_\c\x becomes C:\x instead of its real
  // path.
  const HomeCase cases[] = {
      {"the real drive, unmapped", {}, "Bbs\\Mail", real},
      {"a mapped drive, the folder's own case kept",
       {{"TOVRIN_DRIVE_D", "@"}},
       "BBS\\mail",
       "D:\\Bbs\\Mail"},
      {"a mapping with a trailing backslash",
       {{"TOVRIN_DRIVE_E", "@\\Bbs\\"}},
       "Bbs\\Mail",
       "E:\\Mail"},
      {"a mapping in another case, with slashes",
       {{"TOVRIN_DRIVE_E", "@/BBS/"}},
       "Bbs\\Mail",
       "E:\\Mail"},
      {"a real drive mapped over",
       {{std::string("TOVRIN_DRIVE_") + real[0], "@\\c"}},
       "c\\x",
       std::string(1, real[0]) + ":\\x"},
      {"a name ending in a dot, beside the same name without it",
       {{"TOVRIN_DRIVE_D", "@"}},
       "Trail.",
       "D:\\Trail."},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Failure> failure = FailureOf([&] { Started(c.env, c.cwd); });
    ASSERT_FALSE(failure) << failure->where;
    EXPECT_EQ(files_->CurrentDirectory(), c.home);
  }
}

TEST_F(WindowsDosFilesTest, ShortNamesInTheHomeOrAMappingAreTheirFolders) {
  Dir("Bulletin Board\\Mail");
  wchar_t buffer[MAX_PATH];
  // On success the length excludes the terminator. A volume that keeps no short names gives the
  // long path back; the checks below still hold there, but then cover the ordinary spelling.
  const DWORD length = GetShortPathNameW(Wide(P("Bulletin Board")).c_str(), buffer, MAX_PATH);
  ASSERT_GT(length, 0u) << ErrorText(GetLastError());
  const std::string shortName = Narrow(std::wstring(buffer, length));
  {
    SCOPED_TRACE("a mapping by its short name");
    const std::optional<Failure> failure = FailureOf([&] {
      Started({{"TOVRIN_DRIVE_E", shortName}}, "Bulletin Board\\Mail");
    });
    ASSERT_FALSE(failure) << failure->where;
    EXPECT_EQ(files_->CurrentDirectory(), "E:\\Mail");
  }
  {
    SCOPED_TRACE("a current directory by its short name");
    // Built by hand, because Started would put root_ in front of the current directory, and
    // shortName is a full path already.
    files_ = std::make_unique<WindowsDosFiles>(Lookup({{"TOVRIN_DRIVE_D", root_}}),
                                               Wide(shortName + "\\Mail"));
    const std::optional<Failure> failure = FailureOf([&] { files_->Start(); });
    ASSERT_FALSE(failure) << failure->where;
    EXPECT_EQ(files_->CurrentDirectory(), "D:\\Bulletin Board\\Mail");
  }
}

// A setting that is no absolute path as Windows writes them.
TEST_F(WindowsDosFilesTest, AMappingThatIsNoAbsolutePathIsABrokenInstallation) {
  Dir("Bbs");
  struct BrokenCase {
    const char* what;
    Env env;
    std::string cwd;
    std::string words;
  };
  // "C:bbs" depends on drive C's current directory and "\bbs" on the current drive, so neither
  // names one fixed folder. The empty setting shows that a variable set to nothing is reported,
  // not treated as a letter without a mapping.
  const BrokenCase cases[] = {
      {"a relative mapping",
       {{"TOVRIN_DRIVE_D", "relative\\dir"}},
       "Bbs",
       "TOVRIN_DRIVE_D is not an absolute path"},
      {"a mapping relative to a drive's current directory",
       {{"TOVRIN_DRIVE_D", "C:bbs"}},
       "Bbs",
       "TOVRIN_DRIVE_D is not an absolute path"},
      {"a mapping from the root of the current drive",
       {{"TOVRIN_DRIVE_D", "\\bbs"}},
       "Bbs",
       "TOVRIN_DRIVE_D is not an absolute path"},
      {"an empty mapping",
       {{"TOVRIN_DRIVE_Q", ""}},
       "Bbs",
       "TOVRIN_DRIVE_Q is not an absolute path"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Failure> failure = FailureOf([&] { Started(c.env, c.cwd); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, FailureCode::kBrokenInstallation);
    // The message names the setting at fault, letter included, so that a user can find it.
    EXPECT_EQ(failure->where, c.words);
  }
}

// Gives a letter to a folder for the system as a whole (as subst does) while it lives.
class LetterForFolder {
 public:
  // DefineDosDeviceW takes the device as "G:", without a trailing backslash, so device_ holds the
  // letter, the colon and a terminator.
  LetterForFolder(char letter, const std::string& folder)
      : device_{static_cast<wchar_t>(letter), L':', L'\0'},
        defined_(DefineDosDeviceW(0, device_, Wide(folder).c_str()) != 0) {}
  ~LetterForFolder() {
    // Undone just where the definition succeeded, so that a letter this object did not define is
    // left as it is.
    if (defined_) DefineDosDeviceW(DDD_REMOVE_DEFINITION, device_, nullptr);
  }
  bool Defined() const { return defined_; }

 private:
  // Must stay above defined_: members are initialised in the order of their declaration, and
  // defined_'s initialiser passes this array to DefineDosDeviceW.
  wchar_t device_[3];
  bool defined_;
};

TEST_F(WindowsDosFilesTest, ALetterWindowsGivesToAMissingFolderIsNotReady) {
  const char spare = FreeLetter('G', 1);
  ASSERT_NE(spare, 0) << "every letter has a drive";
  // The folder "gone" is not created, so the letter is known to Windows but nothing can be opened
  // behind it.
  const LetterForFolder letter(spare, P("gone"));
  if (!letter.Defined()) GTEST_SKIP() << "cannot define a drive letter: " << GetLastError();
  WindowsDosFiles& files = OnD();
  EXPECT_EQ(CodeOf([&] { files.ChangeDirectory(std::string(1, spare) + ":\\"); }),
            FailureCode::kDriveNotReady);
  // The failed change leaves the current directory where it was.
  EXPECT_EQ(files.CurrentDirectory(), "D:\\");
}

TEST_F(WindowsDosFilesTest, ALetterWindowsGivesToAFolderIsADriveUnlessMappedOver) {
  const char spare = FreeLetter('M', 1);
  ASSERT_NE(spare, 0) << "every letter has a drive";
  File("subst\\Area\\a.msg");
  File("mapped\\Area\\b.msg");
  const LetterForFolder letter(spare, P("subst"));
  // The root is asked for through the letter itself, because a definition can succeed on a system
  // that still serves no files through it.
  const std::wstring root = {static_cast<wchar_t>(spare), L':', L'\\', L'\0'};
  if (!letter.Defined() || GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system does not take files through a letter defined for a folder";
  }
  const std::string area = std::string(1, spare) + ":\\AREA";
  {
    WindowsDosFiles& files = OnD();
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(area); }), std::nullopt);
    // The two folders hold different files, so the name found tells which one the letter led to:
    // a.msg through Windows' own definition, b.msg once a setting maps the same letter.
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "a.msg");
  }
  WindowsDosFiles& files =
      Started({{"TOVRIN_DRIVE_D", "@"}, {std::string("TOVRIN_DRIVE_") + spare, "@\\mapped"}}, "");
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(area); }), std::nullopt);
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "b.msg");
}

// --- Paths ---

// What only a Windows name can hold: a stream, characters Windows refuses in names.
TEST_F(WindowsDosFilesTest, AStreamOrACharacterNoWindowsNameHoldsIsNeverEntered) {
  Dir("d\\A\\B");
  File("d\\A\\file.txt");
  // D:\A\B exists, so the first path can fail for nothing but its ":stream" part. The second holds
  // characters that Win32 treats as wildcards or refuses in names.
  for (const char* path : {"D:\\A\\B:stream", "D:\\A<B|C>"}) {
    SCOPED_TRACE(path);
    WindowsDosFiles& files = Started({{"TOVRIN_DRIVE_D", "@\\d"}}, "d\\A");
    EXPECT_EQ(CodeOf([&] { files.ChangeDirectory(path); }), FailureCode::kPathNotFound);
    EXPECT_EQ(files.CurrentDirectory(), "D:\\A");
    // The refused change must leave the old directory usable, not merely reported as current.
    EXPECT_EQ(files.FirstMatchingFile("*.*"), "file.txt");
  }
}

TEST_F(WindowsDosFilesTest, NamesAreTheFileSystemsOwnAndTakenLiterally) {
  Dir("mail\\Net");
  File("Trail.\\t.msg");
  File("Blank \\b.msg");
  File("Trail\\plain.msg");
  struct LookupCase {
    const char* what;
    std::string path;
    std::string current;
    std::string first;
  };
  // "Trail." and "Trail" exist side by side with different files, so a lookup that dropped the
  // final dot would give plain.msg where t.msg is expected. An empty first means that the search
  // finds nothing, as in the empty folder Net.
  const LookupCase cases[] = {
      {"found without regard to case, shown in the folder's own", "D:\\MAIL\\NET", "D:\\mail\\Net",
       ""},
      {"a name ending in a dot", "D:\\Trail.", "D:\\Trail.", "t.msg"},
      {"a name ending in a blank", "D:\\Blank ", "D:\\Blank ", "b.msg"},
      {"the same name without its dot is another folder", "D:\\Trail", "D:\\Trail", "plain.msg"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowsDosFiles& files = OnD();
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(c.path); }), std::nullopt);
    EXPECT_EQ(files.CurrentDirectory(), c.current);
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), c.first);
  }
  WindowsDosFiles& files = OnD();
  // The folder on disk is "Blank " with its blank; the shorter name has to miss it.
  EXPECT_EQ(CodeOf([&] { files.ChangeDirectory("D:\\Blank"); }), FailureCode::kPathNotFound);
}

TEST_F(WindowsDosFilesTest, ListLinesBecomeNamesThroughUtf8OrTheOemCodePage) {
  const std::string folder = "\xC3\x84rger";  // "Ärger" in UTF-8
  File(folder + "\\a.msg");
  char oem[8] = {};
  BOOL lossy = FALSE;
  // One character is converted without a terminator, so a single-byte code page gives length 1,
  // and lossy is set if the letter had to be replaced. With UTF-8 as the OEM code page the call
  // refuses the lossy argument and returns 0. In those last two situations the UTF-8 case runs
  // alone.
  const int length =
      WideCharToMultiByte(GetOEMCP(), 0, L"\u00C4", 1, oem, sizeof oem, nullptr, &lossy);
  struct NameCase {
    const char* what;
    std::string path;
  };
  std::vector<NameCase> cases = {{"UTF-8", "D:\\" + folder}};
  if (length == 1 && !lossy)
    cases.push_back({"the OEM code page", "D:\\" + std::string(oem, 1) + "rger"});
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    WindowsDosFiles& files = OnD();
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(c.path); }), std::nullopt);
    EXPECT_EQ(files.CurrentDirectory(), "D:\\" + folder);  // always given in UTF-8
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "a.msg");
    // The home directory, given back, enters the same folder.
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(files.CurrentDirectory()); }), std::nullopt);
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "a.msg");
  }
  WindowsDosFiles& files = OnD(folder);
  EXPECT_EQ(files.CurrentDirectory(), "D:\\" + folder);
}

TEST_F(WindowsDosFilesTest, LongPathsAreEnteredSearchedAndPurged) {
  std::string relative = "deep";
  std::string dos = "D:\\deep";
  // The names add up to 4 + 10 * 28 + 4 * 29 = 400 characters: "deep", ten names of a backslash
  // and 27 characters, and four with a two-digit number. P adds root_ and a backslash, which puts
  // the path above 400 and well past MAX_PATH.
  for (int i = 0; i < 14; ++i) {
    relative += "\\abcdefghijklmnopqrstuvwxyz" + std::to_string(i);
    dos += "\\abcdefghijklmnopqrstuvwxyz" + std::to_string(i);
  }
  ASSERT_GT(P(relative).size(), 400u);
  File(relative + "\\deep.msg");
  File(relative + "\\TOVRIN.BBS", "D:\\X\r\n");
  WindowsDosFiles& files = OnD();
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(dos); }), std::nullopt);
  EXPECT_EQ(files.CurrentDirectory(), dos);
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "deep.msg");
  // Search, deletion and text reading take bare names here, so each has to cope with the length of
  // the current directory.
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists(relative + "\\deep.msg"));
  files.OpenTextFile("TOVRIN.BBS");
  EXPECT_EQ(files.ReadTextLine(), "D:\\X");
  files.CloseFile();

  // The home may lie that deep too.
  const std::optional<Failure> failure = FailureOf([&] { OnD(relative); });
  ASSERT_FALSE(failure) << failure->where;
  // OnD has replaced the object that files referred to, so the new one is reached through files_.
  EXPECT_EQ(files_->CurrentDirectory(), dos);
}

// --- Files ---

// Names only Windows tells apart from a match: a trailing dot, a short name that matches.
TEST_F(WindowsDosFilesTest, ATrailingDotOrAMatchingShortNameIsNoMatch) {
  struct NameCase {
    const char* what;
    std::string name;
  };
  const NameCase cases[] = {
      {"a trailing dot", "dot.msg."},
      {"a long name whose short name matches", "notes.msgold"},
  };
  int n = 0;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, so that one case's file cannot turn up in the other's search.
    const std::string dir = "area" + std::to_string(++n);
    const std::string entry = dir + "\\" + c.name;
    File(entry, "message");
    WindowsDosFiles& files = OnD(dir);
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
    // A mask that matches nothing is reported as a missing file; success would claim that
    // something had been deleted.
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
    EXPECT_EQ(Contents(entry), "message");
  }
}

TEST_F(WindowsDosFilesTest, ALeadingDotMeansNothingSpecial) {
  File("Area\\.dot.msg");
  if ((GetFileAttributesW(Long("Area\\.dot.msg").c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0) {
    GTEST_SKIP() << "this host gives names that begin with a dot the hidden attribute";
  }
  WindowsDosFiles& files = OnD("Area");
  // The name still ends in ".msg", so the mask covers it, and on Windows a leading dot does not
  // hide a file.
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), ".dot.msg");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("Area\\.dot.msg"));
}

TEST_F(WindowsDosFilesTest, ALongNameIsMatchedNeverItsShortName) {
  File("Area\\notes.msgold", "keep me");
  File("Area\\a.msg");
  wchar_t shortName[MAX_PATH];
  const DWORD length = GetShortPathNameW(Long("Area\\notes.msgold").c_str(), shortName, MAX_PATH);
  const std::wstring name(shortName, length);
  // The test needs a short name that really ends in .MSG, such as NOTES~1.MSG. The length check
  // keeps the step back of four characters inside the string.
  if (length == 0 || name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, L".MSG") != 0) {
    GTEST_SKIP() << "this file system gives notes.msgold no short name ending in .MSG";
  }
  WindowsDosFiles& files = OnD("Area");
  // a.msg gives the mask a true match, so the deletion succeeds and does some work while
  // notes.msgold has to survive it.
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("Area\\a.msg"));
  EXPECT_EQ(Contents("Area\\notes.msgold"), "keep me");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
}

TEST_F(WindowsDosFilesTest, ReparsePointsAreNeverDeletedNorFollowed) {
  File("outside\\target.msg", "not to be touched");
  Dir("outside\\folder");
  File("outside\\folder\\inner.msg", "not to be touched");
  Dir("Area");
  // Collects the links that could really be made. The checks run with whichever kinds the system
  // allows, and the test is skipped when there are none.
  std::vector<std::string> made;
  // A symbolic link to a file (needs the right to make links, or developer mode).
  if (CreateSymbolicLinkW(Long("Area\\link.msg").c_str(), Long("outside\\target.msg").c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      (GetFileAttributesW(Long("Area\\link.msg").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileAttributesW(Long("Area\\link.msg").c_str()) != INVALID_FILE_ATTRIBUTES) {
    made.push_back("link.msg");
  }
  // A junction to a folder, which any user may make.
  Dir("Area\\junction.msg");
  // A folder needs FILE_FLAG_BACKUP_SEMANTICS to be opened, and FILE_FLAG_OPEN_REPARSE_POINT opens
  // the entry itself, not what it leads to. Write access is needed to set the reparse data.
  HANDLE junction =
      CreateFileW(Long("Area\\junction.msg").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (junction != INVALID_HANDLE_VALUE) {
    const std::wstring target = L"\\??\\" + Wide(P("outside\\folder"));
    // Eight bytes of header (tag, data length, reserved), eight for the four 16-bit name fields,
    // then the target and two terminators. A target of 40 characters gives 16 + 42 * 2 = 100
    // bytes, a data length of 92, a substitute name of 80 bytes and a print name at offset 82. The
    // vector starts zeroed, so the reserved field and the terminators need no writing.
    std::vector<unsigned char> buffer(8 + 8 + (target.size() + 2) * sizeof(wchar_t));
    // Writes the low byte first, as the reparse data is laid out on Windows.
    auto put16 = [&buffer](std::size_t at, std::size_t value) {
      buffer[at] = static_cast<unsigned char>(value & 0xFF);
      buffer[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    };
    const std::size_t targetBytes = target.size() * sizeof(wchar_t);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    put16(4, buffer.size() - 8);  // the data's length
    put16(8, 0);                  // substitute name: offset, length
    put16(10, targetBytes);
    put16(12, targetBytes + 2);  // print name: offset, length (empty)
    put16(14, 0);
    std::memcpy(buffer.data() + 16, target.data(), targetBytes);
    DWORD got = 0;
    // Windows checks the stated data length against the size passed here, so put16(4, ...) and the
    // buffer's size have to change together.
    if (DeviceIoControl(junction, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &got, nullptr)) {
      made.push_back("junction.msg");
    }
    CloseHandle(junction);
  }
  // Under Wine, which makes neither: a link made by Linux, shown as a plain file.
  if (made.empty() && LinuxLink("outside\\target.msg", "Area\\link.msg")) {
    made.push_back("link.msg");
  }
  if (made.empty()) GTEST_SKIP() << "this system makes neither symbolic links nor junctions";

  WindowsDosFiles& files = OnD("Area");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
  // The links match the mask by name, yet the deletion finds nothing: they are neither removed nor
  // reported as refused.
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  for (const std::string& name : made) EXPECT_TRUE(Exists("Area\\" + name)) << name;
  EXPECT_EQ(Contents("outside\\target.msg"), "not to be touched");
  EXPECT_EQ(Contents("outside\\folder\\inner.msg"), "not to be touched");
}

// Under Wine a Unix symbolic link to a file is no reparse point: it lists and opens as a plain
// file, and what is opened, even as the entry itself, is its target.
TEST_F(WindowsDosFilesTest, ALinkShownAsAPlainFileIsNeverFoundNorItsTargetDeleted) {
  struct LinkCase {
    const char* what;
    std::string target;  // below the temporary folder
  };
  const LinkCase cases[] = {
      {"to a file outside the area", "outside\\IMPORTANT.MSG"},
      {"to a file of the area that does not match", "area2\\notes.TXT"},
  };
  int n = 0;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "area" + std::to_string(++n);
    File(c.target, "precious");
    File(dir + "\\real.msg");
    // The link's own name matches the mask, so it is being a link, not its spelling, that must
    // keep it out of the search.
    if (!LinuxLink(c.target, dir + "\\same.MSG")) {
      GTEST_SKIP() << "links the file system shows as plain files are made under Wine only";
    }
    WindowsDosFiles& files = OnD(dir);
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "real.msg");
    // Passing over the link is no failure as long as real.msg is deleted. Below, with the link
    // alone left, the same mask finds no file.
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    EXPECT_FALSE(Exists(dir + "\\real.msg"));
    EXPECT_EQ(Contents(c.target), "precious");
    // Reading through the link proves two things at once: the link still exists, and so does its
    // target with its contents.
    EXPECT_EQ(Contents(dir + "\\same.MSG"), "precious");  // the link is there still
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
    EXPECT_EQ(Contents(c.target), "precious");
  }
}

TEST_F(WindowsDosFilesTest, AListFileThatIsALinkIsNeverDeletedNorItsTarget) {
  File("Bbs\\empty.bbs");
  if (!LinuxLink("Bbs\\empty.bbs", "Bbs\\TOVRIN.BBS")) {
    GTEST_SKIP() << "links the file system shows as plain files are made under Wine only";
  }
  WindowsDosFiles& files = OnD("Bbs");
  // Opening through the link is allowed, and the length is that of empty.bbs. An empty list file
  // opened before is otherwise deletable, so the refusal below comes from the entry being a link.
  files.OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(files.FileLength(), 0);
  files.CloseFile();
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }), FailureCode::kFileNotFound);
  EXPECT_TRUE(Exists("Bbs\\TOVRIN.BBS"));
  EXPECT_TRUE(Exists("Bbs\\empty.bbs"));
}

// A folder may be entered but not listed; Wine cannot refuse a listing, so the listing's call
// answers as Windows does there.
void* ListingRefused(const wchar_t*, void*) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}
// The root of a drive has no "." entry, so when it is empty the first listing call fails with this
// error instead of giving a name.
void* ListingOfAnEmptyRoot(const wchar_t*, void*) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

TEST_F(WindowsDosFilesTest, AFolderThatCannotBeListedIsNeverShownWithoutMessageFiles) {
  File("Area\\a.msg");
  File("Area\\b.msg");
  WindowsDosFiles& files = Started({{"TOVRIN_DRIVE_D", "@"}}, "Area", ListingRefused);
  // An empty answer would tell the caller that the area holds no messages, so the refusal has to
  // come out as a failure.
  EXPECT_EQ(CodeOf([&] { files.FirstMatchingFile("*.MSG"); }), FailureCode::kAccessDenied);
  // Only a file asked for by its exact name is found there.
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  // A name without wildcards can be looked up directly, so it works although the listing is
  // refused, and still without regard to case.
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("A.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("Area\\a.msg"));
  EXPECT_TRUE(Exists("Area\\b.msg"));

  // The listing of an empty root has no first entry: that is no refusal.
  WindowsDosFiles& empty = Started({{"TOVRIN_DRIVE_D", "@"}}, "Area", ListingOfAnEmptyRoot);
  // b.msg is still in the folder, so the empty result comes from the supplied answer and not from
  // what the folder holds.
  EXPECT_EQ(empty.FirstMatchingFile("*.MSG"), "");
  EXPECT_EQ(CodeOf([&] { empty.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  EXPECT_TRUE(Exists("Area\\b.msg"));
}

TEST_F(WindowsDosFilesTest, TheDeletionStopsAtAFileThatCannotBeDeletedInTheFoldersOrder) {
  struct StopCase {
    const char* what;
    int files;
    // Makes the given file impossible to delete; called after the order is noted and before the
    // deletion starts.
    std::function<void(WindowsDosFilesTest&, const std::string&)> refuse;
  };
  const StopCase cases[] = {
      {"a read-only file", 20,
       [](WindowsDosFilesTest& t, const std::string& file) {
         t.Attributes(file, FILE_ATTRIBUTE_READONLY);
       }},
      // More files than one listing call fetches, so that the refusal comes while the listing
      // is ahead of the deletion.
      {"a file another program holds without sharing its deletion", 1500,
       [](WindowsDosFilesTest& t, const std::string& file) {
         ASSERT_NE(t.Hold(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE),
                   INVALID_HANDLE_VALUE)
             << ErrorText(GetLastError());
       }},
  };
  int n = 0;
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "stop" + std::to_string(++n);
    // Starting from 10000 gives the numbers the same width, m10000.msg to m11499.msg in the larger
    // case.
    for (int i = 0; i < c.files; ++i) File(dir + "\\m" + std::to_string(10000 + i) + ".msg", "m");
    File(dir + "\\other.txt");
    std::vector<std::string> order;
    for (const std::string& name : HostOrder(dir)) {
      if (name != "other.txt") order.push_back(name);
    }
    // 20 files give index 13 and 1500 give index 1000, so there are files to delete before the
    // refused one and files to keep after it. With 20, the first 13 must go and the last 7 stay.
    const std::size_t stop = order.size() * 2 / 3;
    c.refuse(*this, dir + "\\" + order[stop]);

    WindowsDosFiles& files = OnD(dir);
    // The difference of two unsigned tick counts stays right even if the counter wraps in between.
    const DWORD began = GetTickCount();
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
    EXPECT_LT(GetTickCount() - began, 30000u) << "the refused file was tried again and again";
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // A file should exist exactly when its index is at or after stop. Mismatches are counted, so
      // that a failure among 1500 files gives one message and not hundreds.
      if (Exists(dir + "\\" + order[i]) != (i >= stop)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "files deleted after the refusal, or kept before it";
    EXPECT_TRUE(Exists(dir + "\\other.txt"));
  }
}

TEST_F(WindowsDosFilesTest, AHiddenFileInUseIsPassedOverAndAnOrdinaryOneInUseIsReported) {
  File("Area\\a.msg");
  File("Area\\h.msg", "hidden");
  Attributes("Area\\h.msg", FILE_ATTRIBUTE_HIDDEN);
  // Sharing reads but not deletion makes the file undeletable while the handle is open. Being
  // hidden, it is outside the mask's matches, so that must not matter and a.msg alone decides the
  // result.
  ASSERT_NE(Hold("Area\\h.msg", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  WindowsDosFiles& files = OnD("Area");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("Area\\a.msg"));
  EXPECT_EQ(Contents("Area\\h.msg"), "hidden");

  File("Area\\b.msg", "in use");
  ASSERT_NE(Hold("Area\\b.msg", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  // A search does not care whether the file is in use; the deletion after it does, and reports it.
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "b.msg");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(Contents("Area\\b.msg"), "in use");
}

TEST_F(WindowsDosFilesTest, TheEnteredDirectoryCannotBeSwappedAndIsWhereTheDeletionHappens) {
  File("d\\Parent\\Area\\a.msg");
  File("d\\Other\\b.msg");
  WindowsDosFiles& files = Started({{"TOVRIN_DRIVE_D", "@\\d"}}, "d");
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("D:\\Parent\\Area"); }), std::nullopt);

  // While it is current, the directory can be neither renamed nor deleted.
  EXPECT_FALSE(MoveFileExW(Long("d\\Parent\\Area").c_str(), Long("d\\Parent\\Moved").c_str(), 0));
  EXPECT_TRUE(Exists("d\\Parent\\Area\\a.msg"));

  // Where a folder above it can be renamed and another put in its place, the deletion still
  // happens in the entered directory, or not at all, never in the one now at its path.
  if (MoveFileExW(Long("d\\Parent").c_str(), Long("d\\Old").c_str(), 0)) {
    File("d\\Parent\\Area\\a.msg", "not to be touched");
    // The search does not take the folder now at the path for the entered one.
    const std::optional<FailureCode> search = CodeOf([&] { files.FirstMatchingFile("*.MSG"); });
    // The path now leads to a different folder from the one entered, so the search must fail
    // instead of listing the newcomer's a.msg.
    EXPECT_NE(search, std::nullopt);
    const std::optional<FailureCode> code = CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); });
    EXPECT_EQ(Contents("d\\Parent\\Area\\a.msg"), "not to be touched");
    // What the deletion reports is true: the file is gone, or it failed and is still there.
    EXPECT_EQ(Exists("d\\Old\\Area\\a.msg"), code.has_value());
  } else {
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    EXPECT_FALSE(Exists("d\\Parent\\Area\\a.msg"));
  }
  EXPECT_TRUE(Exists("d\\Other\\b.msg"));

  // Once another directory is current, the first can be renamed again.
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("D:\\Other"); }), std::nullopt);
  // The entered directory may have moved with its parent above. Old is looked at first, because in
  // that case Parent\Area exists too but is the replacement.
  const std::string first = Exists("d\\Old\\Area") ? "d\\Old\\Area" : "d\\Parent\\Area";
  // Success shows that changing directory let go of the handle on the previous one.
  EXPECT_TRUE(MoveFileExW(Long(first).c_str(), Long("d\\Renamed").c_str(), 0))
      << ErrorText(GetLastError());
}

// --- The list file ---

TEST_F(WindowsDosFilesTest, TheListFileIsDeletedOnlyWhenItIsTheEmptyFileThatWasOpened) {
  struct ListCase {
    const char* what;
    std::optional<std::string> contents;  // nothing: no list file before
    // What happens between the list check's opening and its deletion.
    std::function<void(WindowsDosFilesTest&, const std::string&)> meanwhile;
    bool open;  // whether the list check opens the file first
    // Nothing here means that the deletion succeeds.
    std::optional<FailureCode> code;
    std::optional<std::string> remaining;  // nothing: no list file after
  };
  const auto none = [](WindowsDosFilesTest&, const std::string&) {};
  // Together the cases give the rule: the deletion goes through when the entry is the very file
  // the list check opened, is still empty, and is neither read-only, hidden nor held by a writer.
  // A file never opened, or a hidden one, counts as not found; the other refusals are access
  // denied and leave the file as it was.
  const ListCase cases[] = {
      {"a missing list file, created", std::nullopt, none, true, std::nullopt, std::nullopt},
      {"an empty list file", "", none, true, std::nullopt, std::nullopt},
      {"a list file that holds lines", "D:\\MAIL\r\n", none, true, FailureCode::kAccessDenied,
       "D:\\MAIL\r\n"},
      {"an empty list file that was never opened", "", none, false, FailureCode::kFileNotFound, ""},
      {"renamed aside, another empty file put in its place", "",
       [](WindowsDosFilesTest& t, const std::string& list) {
         // Renamed, not deleted, so the opened file keeps its identity and the empty file put
         // under the old name is certain to be a different one.
         MoveFileExW(t.Long(list).c_str(), t.Long(list + ".old").c_str(), 0);
         t.File(list);
       },
       true, FailureCode::kAccessDenied, ""},
      {"written to meanwhile", "",
       [](WindowsDosFilesTest& t, const std::string& list) { t.File(list, "D:\\NEW\r\n"); }, true,
       FailureCode::kAccessDenied, "D:\\NEW\r\n"},
      {"held open for writing by another program", "",
       [](WindowsDosFilesTest& t, const std::string& list) {
         // The handle shares deletion too, so its sharing mode alone would not block the delete;
         // what stands in the way is that someone can still write to the file.
         t.Hold(list, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
       },
       true, FailureCode::kAccessDenied, ""},
      {"read-only", "",
       [](WindowsDosFilesTest& t, const std::string& list) {
         t.Attributes(list, FILE_ATTRIBUTE_READONLY);
       },
       true, FailureCode::kAccessDenied, ""},
      {"hidden", "",
       [](WindowsDosFilesTest& t, const std::string& list) {
         // A plain DOS mask or name does not match hidden files, so this one is not found, while
         // the read-only file above is found and refused.
         t.Attributes(list, FILE_ATTRIBUTE_HIDDEN);
       },
       true, FailureCode::kFileNotFound, ""},
  };
  int n = 0;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "list" + std::to_string(++n);
    const std::string list = dir + "\\TOVRIN.BBS";
    Dir(dir);
    if (c.contents) File(list, *c.contents);
    WindowsDosFiles& files = OnD(dir);
    if (c.open) {
      files.OpenOrCreateFile("TOVRIN.BBS");
      // A list file that did not exist has just been created, so its length is expected to be 0 as
      // well.
      EXPECT_EQ(files.FileLength(), static_cast<std::int32_t>(c.contents.value_or("").size()));
      files.CloseFile();
    }
    c.meanwhile(*this, list);
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }), c.code);
    // Release changes held_, hence the loop over a copy. The handles go before the contents are
    // read back, since their access could stand in the way of that.
    for (HANDLE handle : std::vector<HANDLE>(held_)) Release(handle);
    EXPECT_EQ(Exists(list), c.remaining.has_value());
    if (c.remaining) {
      EXPECT_EQ(Contents(list), *c.remaining);
    }
  }
}

TEST_F(WindowsDosFilesTest, AnExistingListFileIsOpenedForReadingOnlyAndOthersMayReadIt) {
  File("Bbs\\tovrin.bbs", "D:\\MAIL\r\n");
  Attributes("Bbs\\tovrin.bbs", FILE_ATTRIBUTE_READONLY);
  WindowsDosFiles& files = OnD("Bbs");
  // The name differs in case and the file is read-only, so the open succeeds only by finding
  // tovrin.bbs and asking for no write access.
  ASSERT_EQ(CodeOf([&] { files.OpenOrCreateFile("TOVRIN.BBS"); }), std::nullopt);
  // "D:\MAIL" is 7 characters, and the line end adds 2.
  EXPECT_EQ(files.FileLength(), 9);
  // Sharing reads and nothing else would clash with a handle open for writing, so this open also
  // proves that the list was opened for reading alone.
  EXPECT_NE(Hold("Bbs\\tovrin.bbs", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE)
      << "another program cannot read the list meanwhile";
  files.CloseFile();
  EXPECT_EQ(HostOrder("Bbs"), std::vector<std::string>{"tovrin.bbs"});  // nothing created

  // A list file another program holds without letting others read it cannot be opened.
  Attributes("Bbs\\tovrin.bbs", FILE_ATTRIBUTE_NORMAL);
  for (HANDLE handle : std::vector<HANDLE>(held_)) Release(handle);
  ASSERT_NE(Hold("Bbs\\tovrin.bbs", GENERIC_READ | GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CodeOf([&] { files.OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  // The failed open must not leave a file, or an earlier one, counted as open.
  EXPECT_EQ(CodeOf([&] { files.FileLength(); }), FailureCode::kFileNotOpen);
}

TEST_F(WindowsDosFilesTest, AMissingListFileIsCreatedEmptyAndOrdinary) {
  Dir("Bbs");
  File("Bbs\\other.bbs", "x");
  WindowsDosFiles& files = OnD("Bbs");
  files.OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(files.FileLength(), 0);
  files.CloseFile();
  EXPECT_EQ(CodeOf([&] { files.FileLength(); }), FailureCode::kFileNotOpen);
  files.CloseFile();  // closing again does nothing

  const DWORD attributes = GetFileAttributesW(Long("Bbs\\TOVRIN.BBS").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // The archive bit is left out of the mask, because Windows may set it on a new file.
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_READONLY),
            0u);
  EXPECT_EQ(Contents("Bbs\\TOVRIN.BBS"), "");
}

// --- Text files ---

TEST_F(WindowsDosFilesTest, ATextFileNamedWithAStreamIsNotFound) {
  File("Bbs\\ro.bbs", "ONE\r\n");
  WindowsDosFiles& files = OnD("Bbs");
  // RO.BBS itself exists, as the open further down shows, so it is the stream part that makes this
  // name not found.
  EXPECT_EQ(CodeOf([&] { files.OpenTextFile("RO.BBS:stream"); }), FailureCode::kFileNotFound);
  EXPECT_EQ(CodeOf([&] { files.AtEndOfText(); }), FailureCode::kFileNotOpen);
  files.OpenTextFile("RO.BBS");
  EXPECT_EQ(files.ReadTextLine(), "ONE");
  files.CloseFile();
}

// --- The host's primitives ---

class WindowsDosHostTest : public WindowsDosFilesTest {
 public:
  // The host over drive D, the temporary folder, and the folder relative opened in it.
  std::unique_ptr<HostFolder> Opened(const std::string& relative) {
    host_ = std::make_unique<WindowsDosHost>(Lookup({{"TOVRIN_DRIVE_D", root_}}));
    std::array<HostDrive, 26> drives;
    std::string why;
    EXPECT_TRUE(host_->ReadDrives(drives, why)) << why;
    // The letter D is index 3 of the 26 entries. It must be marked as mapped by a setting, not
    // just as present.
    EXPECT_TRUE(drives['D' - 'A'].present && drives['D' - 'A'].mapped);
    // Kept as a member, since the tests open further folders from it. If folder cannot be opened
    // the result is null, which the callers check before use.
    EXPECT_EQ(host_->OpenRoot('D', root), HostError::kNone);
    std::unique_ptr<HostFolder> folder;
    std::vector<Text> own;
    EXPECT_EQ(host_->OpenFolder(*root, {relative}, folder, own), HostError::kNone);
    return folder;
  }
  // The status of Inspect is dropped and the tests judge by the facts. With kDeletion the host
  // also keeps hold of the inspected file until DeleteInspected or another inspection, so a call
  // here can change what is deleted next.
  HostFacts Facts(HostFolder& folder, const std::string& name, InspectFor purpose) {
    HostFacts facts;
    host_->Inspect(folder, name, nullptr, purpose, facts);
    return facts;
  }

  void TearDown() override {
    root.reset();  // held without delete sharing
    host_.reset();
    WindowsDosFilesTest::TearDown();
  }

  std::unique_ptr<WindowsDosHost> host_;
  // Declared after host_ and so destroyed before it, the same order as in TearDown.
  std::unique_ptr<HostFolder> root;
};

TEST_F(WindowsDosHostTest, AnEntryIsToldFromTheFileItself) {
  File("Area\\plain.msg", "message");
  File("Area\\hidden.msg");
  Attributes("Area\\hidden.msg", FILE_ATTRIBUTE_HIDDEN);
  File("Area\\sro.msg");
  Attributes("Area\\sro.msg", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  File("Area\\.dot.msg");
  Dir("Area\\dir.msg");
  std::unique_ptr<HostFolder> area = Opened("Area");
  ASSERT_NE(area, nullptr);
  struct FactCase {
    const char* name;
    HostFacts::What what;
    std::uint32_t bits;  // DOS bits but archive, for a file
  };
  const FactCase cases[] = {
      {"plain.msg", HostFacts::What::kFile, 0},
      {"PLAIN.MSG", HostFacts::What::kFile, 0},  // found as the file system compares names
      {"hidden.msg", HostFacts::What::kFile, DosAttributes::kHidden},
      {"sro.msg", HostFacts::What::kFile, DosAttributes::kSystem | DosAttributes::kReadOnly},
      {".dot.msg", HostFacts::What::kFile, 0},
      {"dir.msg", HostFacts::What::kOther, 0},
      {"gone.msg", HostFacts::What::kGone, 0},
      {"bad:name", HostFacts::What::kGone, 0},
  };
  for (const FactCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With no file in use, searching and preparing a deletion must describe an entry alike.
    for (const InspectFor purpose : {InspectFor::kSearch, InspectFor::kDeletion}) {
      const HostFacts facts = Facts(*area, c.name, purpose);
      EXPECT_EQ(facts.what, c.what);
      EXPECT_FALSE(facts.hidden);  // no name is hidden by its spelling
      // The attributes and deletability checked below are meant for files; folders and missing
      // names stop here.
      if (c.what != HostFacts::What::kFile) continue;
      EXPECT_EQ(facts.attributes, HostFacts::Attributes::kBits);
      // Windows sets the archive bit on files as they are written, so it is masked out of the
      // comparison.
      EXPECT_EQ(facts.bits & ~DosAttributes::kArchive, c.bits);
      EXPECT_EQ(facts.deletable, HostFacts::Deletable::kYes);
    }
    EXPECT_EQ(Facts(*area, c.name, InspectFor::kLookup).what, c.what);
  }
  EXPECT_EQ(Facts(*area, "plain.msg", InspectFor::kSearch).size, 7u);
}

TEST_F(WindowsDosHostTest, AFileInUseIsToldAndTheInspectedFileIsTheOneDeleted) {
  File("Area\\held.msg", "in use");
  File("Area\\a.msg", "a");
  File("Area\\b.msg", "b");
  std::unique_ptr<HostFolder> area = Opened("Area");
  ASSERT_NE(area, nullptr);
  ASSERT_NE(Hold("Area\\held.msg", GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  // The same held file gives two answers: a search does not find out that it is in use, while an
  // inspection for deletion does.
  EXPECT_EQ(Facts(*area, "held.msg", InspectFor::kSearch).deletable, HostFacts::Deletable::kYes);
  const HostFacts held = Facts(*area, "held.msg", InspectFor::kDeletion);
  EXPECT_EQ(held.what, HostFacts::What::kFile);
  EXPECT_EQ(held.deletable, HostFacts::Deletable::kInUse);

  // Which file it is: the same for the entry and the file opened by its name.
  std::unique_ptr<HostFile> opened;
  ASSERT_EQ(host_->OpenFileForReading(*area, "A.MSG", opened), HostError::kNone);
  HostIdentity identity;
  ASSERT_EQ(host_->FileIdentity(*opened, identity), HostError::kNone);
  // The reader is closed before the deletion, so that it cannot stand in its way; the identity
  // remains valid for the comparison.
  opened.reset();
  EXPECT_EQ(Facts(*area, "b.msg", InspectFor::kSearch).identity == identity, false);
  EXPECT_EQ(Facts(*area, "a.msg", InspectFor::kDeletion).identity, identity);
  // Takes no name: what goes is the file from the latest inspection for deletion, here a.msg. That
  // keeps another file from being deleted under the same name in between.
  EXPECT_EQ(host_->DeleteInspected(), HostError::kNone);
  EXPECT_FALSE(Exists("Area\\a.msg"));
  EXPECT_TRUE(Exists("Area\\b.msg"));
  EXPECT_EQ(host_->DeleteInspected(), HostError::kOther);  // nothing is held any more
  // Another inspection lets the held file go undeleted.
  EXPECT_EQ(Facts(*area, "b.msg", InspectFor::kDeletion).what, HostFacts::What::kFile);
  // Even an inspection for a search, and of another file, drops b.msg, so the DeleteInspected that
  // follows has nothing to delete.
  Facts(*area, "held.msg", InspectFor::kSearch);
  EXPECT_EQ(host_->DeleteInspected(), HostError::kOther);
  EXPECT_TRUE(Exists("Area\\b.msg"));
}

TEST_F(WindowsDosHostTest, FoldersAreOpenedByTheirOwnNamesAndListedWithTheirTypes) {
  File("Mail\\Net\\1.msg");
  Dir("Mail\\Net\\sub");
  File("Mail\\file");
  std::unique_ptr<HostFolder> mail = Opened("MAIL");
  ASSERT_NE(mail, nullptr);
  std::unique_ptr<HostFolder> net;
  std::vector<Text> own;
  // Two names are walked in one call, and own receives each folder's spelling on disk: "mail" and
  // "NET" come back as "Mail" and "Net".
  ASSERT_EQ(host_->OpenFolder(*root, {"mail", "NET"}, net, own), HostError::kNone);
  EXPECT_EQ(own, (std::vector<Text>{"Mail", "Net"}));
  HostIdentity first;
  HostIdentity again;
  ASSERT_EQ(host_->FolderIdentity(*net, first), HostError::kNone);
  std::unique_ptr<HostFolder> same;
  ASSERT_EQ(host_->OpenFolder(*mail, {"Net"}, same, own), HostError::kNone);
  // Net reached from the root and Net reached through Mail must be recognised as one folder, while
  // Mail itself must differ.
  ASSERT_EQ(host_->FolderIdentity(*same, again), HostError::kNone);
  EXPECT_EQ(first, again);
  ASSERT_EQ(host_->FolderIdentity(*mail, again), HostError::kNone);
  EXPECT_NE(first, again);

  std::unique_ptr<HostFolder> none;
  EXPECT_EQ(host_->OpenFolder(*mail, {"gone"}, none, own), HostError::kNotFound);
  // The three refusals are kept apart: nothing there, something there that is no folder, and a
  // name that cannot be one. In none of them is a folder handed out.
  EXPECT_EQ(host_->OpenFolder(*mail, {"file"}, none, own), HostError::kNotAFolder);
  EXPECT_EQ(host_->OpenFolder(*mail, {"a:b"}, none, own), HostError::kBadName);
  EXPECT_EQ(none, nullptr);

  std::unique_ptr<HostListing> listing;
  ASSERT_EQ(host_->OpenListing(*net, listing), HostError::kNone);
  std::map<std::string, HostType> types;
  HostEntry entry;
  bool atEnd = false;
  // The loop ends on an error as well as at the end, so atEnd is checked afterwards; otherwise a
  // listing that broke off could pass for a complete one.
  while (host_->NextEntry(*listing, entry, atEnd) == HostError::kNone && !atEnd) {
    // The name is copied, because the same entry is filled again by the next call.
    types[std::string(entry.name)] = entry.type;
    EXPECT_FALSE(entry.hidden);
  }
  EXPECT_TRUE(atEnd);
  // A map makes the comparison independent of the listing's order, and exact equality also shows
  // that "." and ".." are left out.
  EXPECT_EQ(types, (std::map<std::string, HostType>{{"1.msg", HostType::kFile},
                                                    {"sub", HostType::kNotAFile}}));
}

}  // namespace
}  // namespace tovrin
