// A file is deleted only when it is proven to be the entry of the held folder: by the system's
// own path for it, exactly, or by a folder identity that no other folder can share. Stand-ins
// for the final path, the volume serial, the attributes and the deletion's answer show each rule
// on any host; under Wine, a Linux beneath makes the file systems and links of the real cases.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"
#include "platform/failure.h"
#include "platform/windows/dos_host.h"
#include "support/host_test_support.h"
#include "support/windows_scratch_folder.h"

namespace tovrin {
namespace {

bool IsFolder(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The name the system's own path gives an open file, "" when it gives none.
std::wstring LastName(HANDLE handle) {
  wchar_t path[4096];
  const DWORD length = GetFinalPathNameByHandleW(handle, path, 4096, VOLUME_NAME_DOS);
  if (length == 0 || length >= 4096) return {};
  const std::wstring full(path, length);
  return full.substr(full.rfind(L'\\') + 1);
}

// --- Stand-ins for the system's calls ---

// The volume serial: every volume's the same, or 0 for all, or the system's.
std::uint32_t standInSerial = 0;
bool SameSerialForAll(void*, std::uint32_t& serial) {
  serial = standInSerial;
  return true;
}

// The final path: none for a file, the system's for a folder.
unsigned long NoFinalPathForFiles(void* handle, wchar_t* path, unsigned long size,
                                  unsigned long flags) {
  if (!IsFolder(handle)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return GetFinalPathNameByHandleW(handle, path, size, flags);
}

// The attributes: a file named link.MSG is a reparse point.
bool LinkMsgIsAReparsePoint(void* handle, unsigned long& attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  attributes = basic.FileAttributes;
  if (LastName(handle) == L"link.MSG") attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return true;
}

// The deletion's answer: the file is not found.
unsigned long AnswerNotFound(void*) { return ERROR_FILE_NOT_FOUND; }

// The system's list of drives, as Wine gives it while another process defines a letter: the
// list leaves out the drives of unlistedDrives.
unsigned long unlistedDrives = 0;
unsigned long DrivesListedBut() { return GetLogicalDrives() & ~unlistedDrives; }

class DeletionProofTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    root_ = MakeScratchFolder(why);
    ASSERT_FALSE(root_.empty()) << why;
  }

  void TearDown() override {
    files_.reset();
    for (const std::string& undo : undo_) Linux(undo);
    // Wine lists no link whose target is gone: Linux removes what it made.
    const std::optional<std::string> unix = UnixName("");
    if (unix) Linux("rm -rf '" + *unix + "'");
    RemoveTree(Long(""));
  }

  std::string P(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "\\" + relative;
  }
  std::wstring Long(const std::string& relative) const { return L"\\\\?\\" + Wide(P(relative)); }

  void Dir(const std::string& relative) { MakeFolders(Long(relative)); }
  void File(const std::string& relative, const std::string& contents = "") {
    const std::string why = MakeFile(Long(relative), contents);
    ASSERT_TRUE(why.empty()) << relative << ": " << why;
  }
  bool Exists(const std::string& relative) const { return PathExists(Long(relative)); }
  // Whether the folder lists the name, spelt exactly so.
  bool Lists(const std::string& folder, const std::string& name) const {
    return std::ranges::count(NamesIn(Long(folder)), name) > 0;
  }
  std::string Contents(const std::string& relative) const { return ContentsOf(Long(relative)); }

  // The Linux path of a folder below the temporary folder, where Wine has a Linux beneath.
  std::optional<std::string> UnixName(const std::string& relative) const {
    return UnixNameOf(Long(relative));
  }
  // Runs a shell command line of the Linux beneath Wine and waits until it is over.
  std::optional<std::string> Linux(const std::string& command) const {
    return RunLinux(command, root_);
  }
  // A symbolic link made by Linux, which Wine shows as a plain file; false without a Linux.
  bool LinuxLink(const std::string& target, const std::string& link) {
    const std::optional<std::string> unix = UnixName("");
    if (!unix) return false;
    std::string from = link;
    for (char& c : from) c = c == '\\' ? '/' : c;
    return Linux("ln -s '" + target + "' '" + *unix + "/" + from + "'") &&
           Lists(link.substr(0, link.rfind('\\')), link.substr(link.rfind('\\') + 1));
  }

  WindowsDosFiles& Started(const Env& env, const std::string& cwd,
                           WindowsDosHost::Calls calls = {}) {
    files_.reset();
    files_ = std::make_unique<WindowsDosFiles>(Lookup(env), Wide(P(cwd)), calls);
    files_->Start();
    return *files_;
  }
  // Drive D is the temporary folder.
  WindowsDosFiles& OnD(const std::string& cwd = "", WindowsDosHost::Calls calls = {}) {
    return Started({{"TOVRIN_DRIVE_D", root_}}, cwd, calls);
  }

  std::string root_;  // the temporary folder as Windows writes it
  std::unique_ptr<WindowsDosFiles> files_;
  std::vector<std::string> undo_;  // Linux commands that undo what a test made, run at its end
};

// A long path: longer than MAX_PATH below the temporary folder, as the host can give no final
// path for it under Wine.
std::string LongArea() {
  std::string relative = "deep";
  for (int i = 0; i < 12; ++i) relative += "\\abcdefghijklmnopqrstuvwxyz" + std::to_string(i);
  return relative;
}
std::string DosOf(const std::string& relative) { return "D:\\" + relative; }

// --- The stand-in serial: the rule without root ---

TEST_F(DeletionProofTest, WhereThePathDoesNotProveItAnIdentityTwoVolumesMayShareKeepsTheFile) {
  struct SerialCase {
    const char* what;
    WindowsDosHost::VolumeSerialCall serial;
    std::uint32_t standIn;
    bool proof;  // whether a folder's identity proves which folder it is
  };
  const SerialCase cases[] = {
      {"the system's serials", nullptr, 0, true},
      {"serial 0 on every volume", SameSerialForAll, 0, false},
      {"one serial on every drive", SameSerialForAll, 0x1234abcd, false},
  };
  const std::string area = LongArea();
  for (const SerialCase& c : cases) {
    SCOPED_TRACE(c.what);
    standInSerial = c.standIn;
    File(area + "\\deep.msg", "message");
    File("plain\\a.msg");
    WindowsDosHost::Calls calls;
    calls.volumeSerial = c.serial;
    WindowsDosFiles& files = OnD("", calls);

    // Beyond MAX_PATH only the folder's identity can prove where the file is, and that the
    // folder's path still leads to the folder entered.
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(DosOf(area)); }), std::nullopt);
    if (c.proof) {
      EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "deep.msg");
      EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    } else {
      EXPECT_NE(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    }
    EXPECT_EQ(Exists(area + "\\deep.msg"), !c.proof);

    // An ordinary area whose files' paths prove them is purged on any volume.
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("D:\\plain"); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    EXPECT_FALSE(Exists("plain\\a.msg"));
  }
}

TEST_F(DeletionProofTest, ALinkIntoAnotherFolderIsNoFileOfTheAreaWhateverTheSerials) {
  File("elsewhere\\x.MSG", "precious");
  Dir("area");
  const std::optional<std::string> target = UnixName("elsewhere\\x.MSG");
  if (!target || !LinuxLink(*target, "area\\x.MSG")) {
    GTEST_SKIP() << "links the file system shows as plain files are made under Wine only";
  }
  // The folder the target is in is another by its identity: that much an identity proves.
  for (const bool serials : {true, false}) {
    SCOPED_TRACE(serials ? "the system's serials" : "serial 0 on every volume");
    standInSerial = 0;
    WindowsDosHost::Calls calls;
    if (!serials) calls.volumeSerial = SameSerialForAll;
    File("area\\real.msg");
    WindowsDosFiles& files = OnD("area", calls);
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    EXPECT_FALSE(Exists("area\\real.msg"));
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
    EXPECT_EQ(Contents("elsewhere\\x.MSG"), "precious");
    EXPECT_TRUE(Lists("area", "x.MSG"));
  }
}

// --- The final path, the attributes and the deletion's answer ---

TEST_F(DeletionProofTest, AFileWhoseFinalPathCannotBeReadIsDeletedOnlyByAProvenIdentity) {
  for (const bool serials : {true, false}) {
    SCOPED_TRACE(serials ? "the system's serials" : "serial 0 on every volume");
    standInSerial = 0;
    File("area\\a.msg", "a");
    WindowsDosHost::Calls calls;
    calls.finalPath = NoFinalPathForFiles;
    if (!serials) calls.volumeSerial = SameSerialForAll;
    WindowsDosFiles& files = OnD("area", calls);
    EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "a.msg");
    EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }),
              serials ? std::nullopt : std::optional(FailureCode::kAccessDenied));
    EXPECT_EQ(Exists("area\\a.msg"), !serials);
  }
}

TEST_F(DeletionProofTest, AReparsePointNamedAsAMessageIsNeverFoundNorDeleted) {
  File("area\\link.MSG", "precious");
  File("area\\plain.MSG");
  WindowsDosHost::Calls calls;
  calls.attributes = LinkMsgIsAReparsePoint;
  WindowsDosFiles& files = OnD("area", calls);
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("area\\plain.MSG"));
  EXPECT_EQ(Contents("area\\link.MSG"), "precious");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  EXPECT_EQ(Contents("area\\link.MSG"), "precious");

  // The host tells it as no file, for every purpose.
  WindowsDosHost host(Lookup({{"TOVRIN_DRIVE_D", root_}}), Wide(P("area")), calls);
  std::array<HostDrive, 26> drives;
  std::string why;
  ASSERT_TRUE(host.ReadDrives(drives, why));
  std::unique_ptr<HostFolder> root;
  ASSERT_EQ(host.OpenRoot('D', root), HostError::kNone);
  std::unique_ptr<HostFolder> area;
  std::vector<Text> own;
  ASSERT_EQ(host.OpenFolder(*root, {"area"}, area, own), HostError::kNone);
  for (const InspectFor purpose :
       {InspectFor::kLookup, InspectFor::kSearch, InspectFor::kDeletion}) {
    HostFacts facts;
    host.Inspect(*area, "link.MSG", nullptr, purpose, facts);
    EXPECT_EQ(facts.what, HostFacts::What::kOther);
  }
  EXPECT_EQ(host.DeleteInspected(), HostError::kOther);
}

TEST_F(DeletionProofTest, ADeletionAnsweredNotFoundIsNoDeletionAndStopsTheFolder) {
  File("area\\a.msg", "a");
  File("area\\b.msg", "b");
  WindowsDosHost::Calls calls;
  calls.disposition = AnswerNotFound;
  WindowsDosFiles& files = OnD("area", calls);
  const std::optional<Failure> failure = FailureOf([&] { files.DeleteMatchingFiles("*.MSG"); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, FailureCode::kAccessDenied);
  // It stopped at the first file: both are there.
  EXPECT_TRUE(Exists("area\\a.msg"));
  EXPECT_TRUE(Exists("area\\b.msg"));
}

// --- The drives ---

TEST_F(DeletionProofTest, ADriveTheSystemsListLeavesOutIsStillTheHomeAndPurged) {
  File("area\\a.msg");
  unlistedDrives = ~0UL;
  WindowsDosHost::Calls calls;
  calls.logicalDrives = DrivesListedBut;
  WindowsDosFiles& files = Started({}, "area", calls);
  EXPECT_EQ(files.CurrentDirectory(), P("area"));
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("area\\a.msg"));
}

// --- The list file ---

TEST_F(DeletionProofTest, TheListFilesCaseTwinLinkIsNeverDeletedNorItsTarget) {
  File("Bbs\\tovrin.bbs");
  const std::optional<std::string> target = UnixName("Bbs\\tovrin.bbs");
  if (!target || !LinuxLink("tovrin.bbs", "Bbs\\TOVRIN.BBS")) {
    GTEST_SKIP() << "links the file system shows as plain files are made under Wine only";
  }
  WindowsDosFiles& files = OnD("Bbs");
  files.OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(files.FileLength(), 0);
  files.CloseFile();
  EXPECT_NE(CodeOf([&] { files.DeleteMatchingFiles("TOVRIN.BBS"); }), std::nullopt);
  EXPECT_TRUE(Lists("Bbs", "TOVRIN.BBS"));
  EXPECT_TRUE(Lists("Bbs", "tovrin.bbs"));

  // The same name alone, spelt in small letters, is the list and goes.
  File("Small\\tovrin.bbs");
  WindowsDosFiles& small = OnD("Small");
  small.OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(small.FileLength(), 0);
  small.CloseFile();
  EXPECT_EQ(CodeOf([&] { small.DeleteMatchingFiles("TOVRIN.BBS"); }), std::nullopt);
  EXPECT_FALSE(Exists("Small\\tovrin.bbs"));
}

// --- Real volumes Wine cannot tell apart (as root, under Wine) ---

// Two drives of one serial, as a drive folder copied whole with its .windows-serial: a process
// reads the system's drives once, so they are made before Wine starts, and named in
// TOVRIN_TEST_SERIAL_DRIVES (two letters; .ci/run makes them). Beyond MAX_PATH, a link on one to
// the same path on the other leaves the other's file, and the area's own file, unproven, stays.
TEST_F(DeletionProofTest, TwoDrivesOfOneSerialBeyondMaxPathKeepTheLinkedFile) {
  char letters[8] = {};
  if (GetEnvironmentVariableA("TOVRIN_TEST_SERIAL_DRIVES", letters, sizeof letters) != 2) {
    GTEST_SKIP() << "TOVRIN_TEST_SERIAL_DRIVES names no two drives of one serial";
  }
  const std::string w = std::string(1, letters[0]) + ":";
  const std::string v = std::string(1, letters[1]) + ":";
  // Each test's own folder on each drive.
  const std::string own = "tovrin-proof-" + std::to_string(GetCurrentProcessId());
  std::string deep = own;
  for (int i = 0; i < 10; ++i) deep += "\\abcdefghijklmnopqrstuvwxyz" + std::to_string(i);
  deep += "\\area";
  const auto make = [](const std::string& path, const std::string& contents) {
    const std::string why = MakeFile(L"\\\\?\\" + Wide(path), contents);
    ASSERT_TRUE(why.empty()) << path << ": " << why;
  };
  const std::string kept = v + "\\" + deep + "\\x.MSG";
  make(kept, "precious");
  make(w + "\\" + deep + "\\real.msg", "");
  const auto unixOf = [](const std::string& path) {
    return UnixNameOf(L"\\\\?\\" + Wide(path)).value_or("");
  };
  ASSERT_NE(unixOf(kept), "") << "a Linux beneath Wine makes the link";
  const std::string wArea = unixOf(w + "\\" + deep);
  undo_.push_back("rm -rf '" + unixOf(w + "\\" + own) + "' '" + unixOf(v + "\\" + own) + "'");
  ASSERT_TRUE(Linux("ln -s '" + unixOf(kept) + "' '" + wArea + "/x.MSG'"));
  const std::string area = w + "\\" + deep;
  ASSERT_GT(area.size(), static_cast<std::size_t>(MAX_PATH));
  // The drive the link leads to shares the serial also when the system's list leaves it out.
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "the system's list of drives" : "a list that leaves the second out");
    unlistedDrives = listed ? 0 : 1UL << (letters[1] - 'A');
    WindowsDosHost::Calls calls;
    calls.logicalDrives = DrivesListedBut;
    WindowsDosFiles& files = Started({}, "", calls);
    files.SelectDrive(w);
    ASSERT_EQ(CodeOf([&] { files.ChangeDirectory(area); }), std::nullopt);
    EXPECT_NE(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    files_.reset();
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + Wide(kept)).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + Wide(area + "\\real.msg")).c_str()),
              INVALID_FILE_ATTRIBUTES);
  }
}

// Mounts a tmpfs on each folder (below the temporary folder), to be unmounted at the test's
// end; false where that cannot be done (not root, no Linux beneath).
bool MountTmpfs(DeletionProofTest& test, const std::vector<std::string>& folders,
                std::string& why) {
  const std::optional<std::string> unix = test.UnixName("");
  if (!unix) {
    why = "tmpfs is mounted under Wine only";
    return false;
  }
  std::string mounts;
  for (const std::string& folder : folders) {
    test.Dir(folder);
    std::string path = *unix + "/" + folder;
    for (char& c : path) c = c == '\\' ? '/' : c;
    test.undo_.insert(test.undo_.begin(), "umount -l '" + path + "'");
    mounts +=
        (mounts.empty() ? "" : " && ") + std::string("mount -t tmpfs tovrin-test '") + path + "'";
  }
  const std::optional<std::string> said = test.Linux(mounts + " && echo mounted");
  if (!said || said->find("mounted") == std::string::npos) {
    why = "cannot mount tmpfs here (it needs root): " + said.value_or("no Linux beneath");
    return false;
  }
  return true;
}

TEST_F(DeletionProofTest, TwoFileSystemsMadeAlikeLetNoLinkDeleteTheOthersFile) {
  std::string why;
  if (!MountTmpfs(*this, {"w\\live", "w\\snap"}, why)) GTEST_SKIP() << why;
  const std::string unix = *UnixName("w");
  // Made alike, so that their folders have the same indexes; then the message of live is a
  // link to snap's ("restored" from it).
  ASSERT_TRUE(Linux("cd '" + unix + "' && mkdir live/area snap/area live/plain && " +
                    "echo precious > snap/area/x.MSG && ln -s ../../snap/area/x.MSG " +
                    "live/area/x.MSG && echo ordinary > live/plain/p.MSG"));
  ASSERT_TRUE(Lists("w\\live\\area", "x.MSG"));
  // The preview says what the run does: the file cannot be classified.
  {
    struct Told : DeletionWitness {
      void Met(const Text& name, FileVerdict verdict) override { met.emplace_back(name, verdict); }
      void Entered(const Text&) override {}
      void ListMissing(bool) override {}
      std::vector<std::pair<Text, FileVerdict>> met;
    } told;
    WindowsDosFiles& preview = Started({{"TOVRIN_DRIVE_W", P("w")}}, "");
    preview.Preview(told);
    preview.SelectDrive("W");
    ASSERT_EQ(CodeOf([&] { preview.ChangeDirectory("W:\\live\\area"); }), std::nullopt);
    EXPECT_EQ(CodeOf([&] { preview.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
    EXPECT_EQ(
        told.met,
        (std::vector<std::pair<Text, FileVerdict>>{{"x.MSG", FileVerdict::kAttributesUnreadable}}));
  }
  WindowsDosFiles& files = Started({{"TOVRIN_DRIVE_W", P("w")}}, "");
  files.SelectDrive("W");
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("W:\\live\\area"); }), std::nullopt);
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "x.MSG");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(Contents("w\\snap\\area\\x.MSG"), "precious\n");
  EXPECT_TRUE(Lists("w\\live\\area", "x.MSG"));

  // An ordinary area there, with no link, is purged.
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("W:\\live\\plain"); }), std::nullopt);
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("w\\live\\plain\\p.MSG"));
}

TEST_F(DeletionProofTest, ABtrfsSnapshotIsNeverDeletedThroughALinkFromItsSubvolume) {
  const std::optional<std::string> unix = UnixName("");
  if (!unix) GTEST_SKIP() << "btrfs is mounted under Wine only";
  Dir("w");
  const std::string w = *unix + "/w";
  undo_.insert(undo_.begin(), "umount -l '" + w + "'");
  const std::optional<std::string> said =
      Linux("command -v mkfs.btrfs >/dev/null || { echo no mkfs.btrfs; exit; }; cd '" + *unix +
            "' && truncate -s 200M b.img && mkfs.btrfs -q b.img && mount -o loop b.img w && cd w " +
            "&& btrfs -q subvolume create live && mkdir live/area && " +
            "echo precious > live/area/x.MSG && btrfs -q subvolume snapshot live snap && " +
            "rm live/area/x.MSG && ln -s ../../snap/area/x.MSG live/area/x.MSG && " +
            "mkdir live/plain && echo ordinary > live/plain/p.MSG && echo mounted");
  if (!said || said->find("mounted") == std::string::npos) {
    GTEST_SKIP() << "no btrfs on a loop device here: " << said.value_or("no Linux beneath");
  }
  WindowsDosFiles& files = Started({{"TOVRIN_DRIVE_W", P("w")}}, "");
  files.SelectDrive("W");
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("W:\\live\\area"); }), std::nullopt);
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(Contents("w\\snap\\area\\x.MSG"), "precious\n");
  ASSERT_EQ(CodeOf([&] { files.ChangeDirectory("W:\\live\\plain"); }), std::nullopt);
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("w\\live\\plain\\p.MSG"));
}

}  // namespace
}  // namespace tovrin
