/*
 * Drives the Linux implementation of the DOS file layer against a real file system. Each test gets
 * a fresh scratch folder, fills it with files, links, FIFOs, permission bits or extended
 * attributes, and then works on it through DOS paths and masks. Results are compared twice where a
 * deletion is involved: the DOS answer, and what is left on the host afterwards. Conditions that
 * would spoil the test process, such as a system call filter or a missing /proc, are set up in a
 * child process whose body returns a string for the parent to compare. The closing tests call the
 * host primitives directly, where an Inspect for deletion must come before CheckDeletion and
 * DeleteInspected.
 */
#include "platform/linux/dos_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/failure.h"
#include "support/host_test_support.h"
#include "support/linux_child_process.h"
#include "support/linux_scratch_folder.h"

namespace tovrin {
namespace {

// A user.DOSATTRIB value in the binary form the file server writes: an empty text, the
// version at offset 2 and again at 4, then the info: valid flags at 8, the attribute at 12,
// the rest zero (as long as version 3's info; a longer value is read the same).
std::string BinaryDosAttrib(std::uint16_t version, std::uint32_t flags, std::uint32_t attribute) {
  // 52 bytes leave 36 zero bytes after the attribute, which fills offsets 12 to 15. One test cuts
  // the value to 14 bytes, so that it ends in the middle of the attribute.
  std::string value(52, '\0');
  // Writes the low bytes of word, least significant first, whatever the host's own byte order. An
  // attribute of 0x24 put at 12 gives the bytes 24 00 00 00.
  const auto put = [&value](std::size_t offset, std::uint32_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      value[offset + static_cast<std::size_t>(i)] = static_cast<char>((word >> (8 * i)) & 0xFF);
    }
  };
  put(2, version, 2);
  put(4, version, 2);
  put(8, flags, 4);
  put(12, attribute, 4);
  return value;
}

// The bytes a string of hexadecimal digits stands for.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Takes two digits per byte, so "0aff" gives the two bytes 0x0A and 0xFF. The bound i + 1 drops
  // an odd digit at the end instead of reading it as half a byte, and std::stoi throws on a pair
  // that does not begin with a hexadecimal digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Hands a whole tree to another user. lchown changes a symbolic link itself, so a link in the
// scratch folder that leads elsewhere does not pass the new owner on to its target. Giving files
// away takes root's rights, and the one caller checks for them first.
void ChownTree(const std::string& path, uid_t uid, gid_t gid) {
  EXPECT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
  struct stat status;
  // lstat reports a link to a directory as a link, so the recursion stays inside the tree and
  // cannot run round a loop of links.
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return;
  DIR* entries = ::opendir(path.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    // Following "." would recurse without end, and ".." would climb out of the tree and change the
    // owner of its parent.
    if (name != "." && name != "..") ChownTree(path + "/" + name, uid, gid);
  }
  ::closedir(entries);
}

// Makes the system call number nr fail with error in this process from now on.
bool RefuseSystemCall(long nr, int error) {
  // The filter loads the system call number and compares it with nr. On a match the jump skips 0
  // instructions and reaches the one that returns the error; otherwise it skips 1 and reaches the
  // one that allows the call. The two jump counts depend on this order of instructions.
  sock_filter filter[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<std::uint32_t>(offsetof(seccomp_data, nr))},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, static_cast<std::uint32_t>(nr)},
      {BPF_RET | BPF_K, 0, 0,
       SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // The kernel accepts a filter from an unprivileged process only after no_new_privs is set, so
  // the order of the two calls matters. Filters cannot be taken off again and add up: after two
  // calls with different numbers both system calls are refused. Call this in a child process only.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Sets or clears the immutable flag of a file: then not even root may delete it.
bool SetImmutable(const std::string& path, bool immutable) {
  // Reading rights are enough for the flag calls. This matters when the flag is cleared, since an
  // immutable file cannot be opened for writing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The flags are read first and written back with one bit changed, so that the file's other
    // flags survive. Setting the bit needs a file system that keeps it and a privileged user; when
    // either is lacking the result is false and the caller skips its test.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// The fixture shared by the tests here. Its helpers take names relative to the scratch folder, and
// P turns them into host paths. The ASSERT checks inside the helpers return from the helper alone,
// so a test goes on after a failed one, although it is already marked as failed.
class LinuxDosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // A failure here is fatal, and GoogleTest does not run a test body after a fatal failure in
    // SetUp, so the tests may rely on root_ being set.
    root_ = MakeScratchFolder(why);
    ASSERT_FALSE(root_.empty()) << why;
  }

  void TearDown() override {
    // Mounts go before the folder is removed, since a read-only mount would refuse the removal.
    // The reverse order takes a mount lying inside another one first, and MNT_DETACH works even
    // while something still has a file open on it.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    RemoveScratchFolder(root_);
  }

  // An empty name gives the scratch folder itself, without a trailing slash: "" becomes root_ and
  // "Bbs" becomes root_/Bbs.
  std::string P(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  // "@" stands for the temporary folder at the start of a setting.
  std::string Expand(const std::string& value) const {
    // Searching backwards from position 0 tests the first character alone. "@/link" becomes
    // root_/link, while "relative/dir" and an empty value pass through unchanged, which the tests
    // of unusable settings need.
    return value.rfind('@', 0) == 0 ? root_ + value.substr(1) : value;
  }

  void Dir(const std::string& relative) { std::filesystem::create_directories(P(relative)); }
  // Creates the parent directories too, so a test seldom needs Dir for them. An existing file is
  // emptied and rewritten in place and stays the same file on the host; the test that fills a list
  // file after it was opened depends on that.
  void File(const std::string& relative, const std::string& contents = "") {
    std::filesystem::create_directories(std::filesystem::path(P(relative)).parent_path());
    std::ofstream out(P(relative), std::ios::binary);
    out << contents;
  }
  // The target is stored as given and need not exist. A relative one such as "Real" is resolved
  // from the folder that holds the link, not from the scratch folder.
  void Link(const std::string& relative, const std::string& target) {
    ASSERT_EQ(::symlink(target.c_str(), P(relative).c_str()), 0) << std::strerror(errno);
  }
  void Fifo(const std::string& relative) {
    ASSERT_EQ(::mkfifo(P(relative).c_str(), 0644), 0) << std::strerror(errno);
  }
  // chmod is not subject to the umask, unlike the mode given when a file is created, so the tests
  // get exactly the bits they name. It comes after the contents are written, because a mode such
  // as 0444 would keep an ordinary user from writing them.
  void Mode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(::chmod(P(relative).c_str(), mode), 0) << std::strerror(errno);
  }
  // The size is passed explicitly, so a value with a NUL inside and an empty value are stored as
  // they are. On failure errno is left for the caller, and UserXattrsSupported reads it.
  bool SetDosAttrib(const std::string& relative, const std::string& value) {
    return ::setxattr(P(relative).c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
  }
  // Looks at the entry itself, so a symbolic link counts as existing even when its target does
  // not.
  bool Exists(const std::string& relative) const {
    struct stat status;
    return ::lstat(P(relative).c_str(), &status) == 0;
  }
  // A file that cannot be opened gives the same empty string as an empty file. Where the
  // difference matters, check Exists as well.
  std::string Contents(const std::string& relative) const {
    std::ifstream in(P(relative), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The names of a directory in the host's own order.
  std::vector<std::string> HostOrder(const std::string& relative) const {
    // The order readdir gives is neither sorted nor the order of creation. The tests of a stopped
    // deletion take it before deleting and expect the deletion to meet the files in this same
    // order, so nothing may be added to the directory in between.
    std::vector<std::string> names;
    DIR* entries = ::opendir(P(relative).c_str());
    while (const dirent* entry = ::readdir(entries)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(entries);
    return names;
  }
  // True when the temporary folder's file system keeps user extended attributes.
  bool UserXattrsSupported() {
    File("xattr-probe");
    // Only ENOTSUP counts as lack of support. Another error returns true, so the test runs and
    // fails visibly instead of being skipped. errno is looked at only after the call has failed.
    const bool supported = SetDosAttrib("xattr-probe", "0x0") || errno != ENOTSUP;
    std::filesystem::remove(P("xattr-probe"));
    return supported;
  }

  // Builds and starts the object under test. The settings are expanded and cwd, relative to the
  // scratch folder, is the host directory the program is started in. Tests that expect the start
  // to fail wrap the whole call in FailureOf.
  std::unique_ptr<LinuxDosFiles> Started(const Env& env, const std::string& cwd) {
    Env expanded;
    for (const auto& [name, value] : env) expanded[name] = Expand(value);
    auto files = std::make_unique<LinuxDosFiles>(Lookup(expanded), P(cwd));
    files->Start();
    return files;
  }
  // Drive D is the temporary folder.
  std::unique_ptr<LinuxDosFiles> OnD(const std::string& cwd = "") {
    // With cwd "area1" the program starts in the host folder root_/area1, which is D:\area1 to
    // DOS.
    return Started({{"TOVRIN_DRIVE_D", "@"}}, cwd);
  }

  // Runs body in a child process and gives what it returned. A body that cannot set up what it
  // needs returns kCannot followed by the reason.
  static std::string InChild(const std::function<std::string()>& body) {
    // What body does to its process, such as a filter, a mount namespace or a lease, ends with the
    // child. The returned string is what the parent has to judge by, so bodies report their
    // findings in it and make no checks of their own.
    return InChildProcess(body);
  }
  static constexpr const char* kCannot = "cannot: ";
  // Compares the start of the result only, so the reason after the prefix may be any text. The
  // tests turn such a result into a skip, not a failure.
  static bool Cannot(const std::string& result) { return result.rfind(kCannot, 0) == 0; }

  // Runs body as the unprivileged user nobody, in a child process when the tests run as root
  // (the temporary folder is given to nobody first).
  std::string Unprivileged(const std::function<std::string()>& body) {
    // Permission bits do not bind root, so a test of them would prove nothing there. An ordinary
    // user needs no change and runs body in this very process. For root the tree changes hands
    // first, so that nobody owns the files and the owner's bits in the tests' modes are the ones
    // that apply.
    if (::geteuid() != 0) return body();
    ChownTree(root_, kNobody, kNobody);
    return AsNobody(body);
  }

  std::string root_;
  // Host paths of the mounts a test has made, in the order they were made. Add a path right after
  // its mount succeeds, so that TearDown removes the mount even when a later check ends the test.
  std::vector<std::string> mounts_;
};

// --- Drives and the home directory ---

// Where Linux alone decides the home: C is "/", a setting's spelling, a link in a mapping.
TEST_F(LinuxDosFilesTest, HomeIsFoundUnderTheRootOrThroughALinkOrATrailingSlash) {
  Dir("Bbs/Mail");
  Dir("c/x");
  Link("link", P("Bbs"));
  // With C standing for "/", the home is the full host path with its slashes turned: a scratch
  // folder /tmp/t would give C:\tmp\t\Bbs\Mail.
  std::string cDefault = "C:" + P("Bbs/Mail");
  for (char& c : cDefault) {
    if (c == '/') c = '\\';
  }
  struct HomeCase {
    const char* what;
    Env env;
    std::string cwd;
    std::string home;
  };
  // In the two cases with drive E, the default C would cover the same folder, yet the home is
  // expected on E. E leads to Bbs, directly or through the link, so of Bbs/Mail only Mail is left
  // and the home is E:\Mail.
  const HomeCase cases[] = {
      {"C is / by default", {}, "Bbs/Mail", cDefault},
      {"a mapping through a symbolic link", {{"TOVRIN_DRIVE_E", "@/link"}}, "Bbs/Mail", "E:\\Mail"},
      {"a mapping with a trailing slash", {{"TOVRIN_DRIVE_E", "@/Bbs/"}}, "Bbs/Mail", "E:\\Mail"},
      {"C remapped", {{"TOVRIN_DRIVE_C", "@/c"}}, "c/x", "C:\\x"},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LinuxDosFiles> files;
    const std::optional<Failure> failure = FailureOf([&] { files = Started(c.env, c.cwd); });
    ASSERT_FALSE(failure) << failure->where;
    EXPECT_EQ(files->CurrentDirectory(), c.home);
  }
}

// A setting Linux cannot use, or a host name DOS cannot write, in the current directory.
TEST_F(LinuxDosFilesTest, AnUnusableSettingOrAHostNameDosCannotWriteIsABrokenInstallation) {
  Dir("Bbs");
  for (const char* name : {"we\\ird", "st*r", "what?", "co:lon"}) Dir(std::string("Bbs/") + name);
  struct BrokenCase {
    const char* what;
    Env env;
    std::string cwd;
    std::string words;
  };
  // The first two cases have a usable current directory and fail on the setting; the other four
  // have a good mapping and fail on the directory. The empty mapping is on Q, which shows that the
  // message names the setting at fault, and that an empty value is refused rather than taken as no
  // setting.
  const BrokenCase cases[] = {
      {"a relative mapping",
       {{"TOVRIN_DRIVE_D", "relative/dir"}},
       "Bbs",
       "TOVRIN_DRIVE_D is not an absolute path"},
      {"an empty mapping",
       {{"TOVRIN_DRIVE_Q", ""}},
       "Bbs",
       "TOVRIN_DRIVE_Q is not an absolute path"},
      {"a backslash in a host name",
       {{"TOVRIN_DRIVE_D", "@"}},
       "Bbs/we\\ird",
       "the current directory holds a name DOS cannot write"},
      {"a star in a host name",
       {{"TOVRIN_DRIVE_D", "@"}},
       "Bbs/st*r",
       "the current directory holds a name DOS cannot write"},
      {"a question mark in a host name",
       {{"TOVRIN_DRIVE_D", "@"}},
       "Bbs/what?",
       "the current directory holds a name DOS cannot write"},
      {"a colon in a host name",
       {{"TOVRIN_DRIVE_D", "@"}},
       "Bbs/co:lon",
       "the current directory holds a name DOS cannot write"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The result is dropped because the failure is expected before there is an object to use.
    const std::optional<Failure> failure = FailureOf([&] { Started(c.env, c.cwd); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, FailureCode::kBrokenInstallation);
    EXPECT_EQ(failure->where, c.words);
  }
}

// --- Paths ---

// Names with a wildcard that Linux can hold: only the refusal keeps them from being entered.
TEST_F(LinuxDosFilesTest, AWildcardInANameTheHostHoldsIsNeverEntered) {
  Dir("d/A/B");
  Dir("d/A*");
  Dir("d/Q?");
  File("d/A/file.txt");
  // The paths are absolute and relative, and the last goes through "..". On the host the
  // directories are literally called A* and Q?, so opening the name as it stands would succeed.
  for (const char* path : {"D:\\A*", "D:\\Q?", "A*", "..\\Q?"}) {
    SCOPED_TRACE(path);
    auto files = Started({{"TOVRIN_DRIVE_D", "@/d"}}, "d/A");
    EXPECT_EQ(CodeOf([&] { files->ChangeDirectory(path); }), FailureCode::kPathNotFound);
    // A refused change must leave both halves of the state alone: the DOS path, and the folder
    // that searches run in. Finding file.txt shows that the second is still d/A.
    EXPECT_EQ(files->CurrentDirectory(), "D:\\A");
    EXPECT_EQ(files->FirstMatchingFile("*.*"), "file.txt");
  }
}

// Once a link is entered, the DOS path and the host's folder no longer run in parallel: D:\Out is
// a child of the drive's root, while its host folder lies outside the mapped directory. The test
// checks that the DOS path decides where ".." leads.
TEST_F(LinuxDosFilesTest, SymbolicLinksInAPathAreFollowedButDotDotStaysOnTheDrive) {
  Dir("d/Real/Sub");
  File("d/in-root.msg");
  File("outside/o.msg");
  Link("d/Link", "Real");
  Link("d/Out", P("outside"));
  auto files = Started({{"TOVRIN_DRIVE_D", "@/d"}}, "d");

  ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\Out"); }), std::nullopt);
  EXPECT_EQ(files->CurrentDirectory(), "D:\\Out");
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "o.msg");
  // ".." goes back along the DOS path, not to the host's parent of the link's target.
  ASSERT_EQ(CodeOf([&] { files->ChangeDirectory(".."); }), std::nullopt);
  EXPECT_EQ(files->CurrentDirectory(), "D:\\");
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "in-root.msg");

  // Link leads to Real, so the host's own parent of Sub is d/Real. The expected path keeps the
  // name that was typed, D:\Link.
  ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\Link\\Sub\\.."); }), std::nullopt);
  EXPECT_EQ(files->CurrentDirectory(), "D:\\Link");
}

// Looks up directory names whose spelling differs only in case. An exact match wins; failing that,
// the first matching name in byte order is taken, in which capitals come before small letters.
TEST_F(LinuxDosFilesTest, NamesAreFoundWithoutRegardToCaseExactFirstThenByteOrder) {
  Dir("mail/Net");
  for (const char* name : {"MAIL", "Mail", "mail"}) {
    Dir(std::string("Area/") + name);
    // The file is named after its directory, so a search tells which of the three directories was
    // really entered, whatever the reported path says.
    File(std::string("Area/") + name + "/" + name + ".msg");
  }
  Dir("Pair/Mail");
  Dir("Pair/mail");
  struct LookupCase {
    std::string path;
    std::string current;
  };
  // "maIL" matches MAIL, Mail and mail without being equal to one of them, and MAIL comes first in
  // byte order because 'A' is 0x41 and 'a' is 0x61. Under Pair there is no exact MAIL, so Mail
  // wins over mail, 'M' being 0x4D and 'm' 0x6D.
  const LookupCase cases[] = {
      {"D:\\MAIL\\NET", "D:\\mail\\Net"},   {"D:\\Area\\mail", "D:\\Area\\mail"},
      {"D:\\Area\\Mail", "D:\\Area\\Mail"}, {"D:\\Area\\MAIL", "D:\\Area\\MAIL"},
      {"D:\\AREA\\maIL", "D:\\Area\\MAIL"}, {"D:\\pair\\MAIL", "D:\\Pair\\Mail"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.path);
    auto files = OnD();
    ASSERT_EQ(CodeOf([&] { files->ChangeDirectory(c.path); }), std::nullopt);
    EXPECT_EQ(files->CurrentDirectory(), c.current);
    const std::string last = c.current.substr(c.current.rfind('\\') + 1);
    // Only the directories under Area were given files, so the other cases are judged by the path
    // alone.
    if (c.current.rfind("D:\\Area\\", 0) == 0) {
      EXPECT_EQ(files->FirstMatchingFile("*.MSG"), last + ".msg");
    }
  }
}

// Goes through directories and files whose modes each take one right away, and gathers what every
// step answers into one string. Failure codes appear in it as numbers: 5 is a refusal of access
// and 2 is no file found.
TEST_F(LinuxDosFilesTest, PermissionsAreHonouredForAnUnprivilegedUser) {
  Dir("Locked");
  File("Locked/a.msg", "x");
  Dir("Closed");
  File("Area/ro.msg", "read only");
  File("Unclassified/wo.msg", "write only");
  // The modes are set after everything has been created, since they would hinder an ordinary user
  // from making the entries. 0200 lets the owner write a file but not read it, so its extended
  // attributes cannot be read either.
  Mode("Area/ro.msg", 0444);
  Mode("Unclassified/wo.msg", 0200);
  Mode("Locked", 0311);  // may be entered and written, not read
  Mode("Closed", 0600);  // may be read, not entered
  const std::string root = root_;
  // The steps run in one sequence on one object, and later answers depend on earlier ones.
  // Entering Closed fails, for example, so the current directory reported next must still be
  // D:\Locked.
  const std::string seen = Unprivileged([root] {
    std::ostringstream out;
    LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), root);
    files.Start();
    const auto code = [](const std::optional<FailureCode>& c) {
      return c ? std::to_string(static_cast<int>(*c)) : std::string("ok");
    };
    out << "enter Locked " << code(CodeOf([&] { files.ChangeDirectory("D:\\Locked"); }));
    out << "; first " << code(CodeOf([&] { files.FirstMatchingFile("*.MSG"); }));
    out << "; delete " << code(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }));
    out << "; enter Closed " << code(CodeOf([&] { files.ChangeDirectory("D:\\Closed"); }));
    out << "; current " << files.CurrentDirectory();
    out << "; enter Unclassified "
        << code(CodeOf([&] { files.ChangeDirectory("D:\\Unclassified"); }));
    out << "; first '" << files.FirstMatchingFile("*.MSG") << "'";
    out << "; delete " << code(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }));
    out << "; enter Area " << code(CodeOf([&] { files.ChangeDirectory("D:\\Area"); }));
    out << "; first '" << files.FirstMatchingFile("*.MSG") << "'";
    out << "; delete " << code(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }));
    // The name differs in case from ro.msg and the file has mode 0444, so opening must both find
    // it without regard to case and do without the right to write. The length 9 is that of "read
    // only".
    out << "; open " << code(CodeOf([&] { files.OpenOrCreateFile("RO.MSG"); }));
    out << " length " << files.FileLength();
    return out.str();
  });
  if (Cannot(seen)) GTEST_SKIP() << seen;
  // A directory that cannot be read is not searched as if empty; a file whose attributes cannot
  // be read (wo.msg) is found and stops the deletion, as a read-only one does; a read-only file
  // is opened for reading.
  EXPECT_EQ(seen,
            "enter Locked ok; first 5; delete 2; enter Closed 5; current D:\\Locked; enter "
            "Unclassified ok; first 'wo.msg'; delete 5; enter Area ok; first 'ro.msg'; delete 5; "
            "open ok length 9");
  EXPECT_TRUE(Exists("Locked/a.msg"));
  EXPECT_TRUE(Exists("Area/ro.msg"));
  EXPECT_TRUE(Exists("Unclassified/wo.msg"));
}

// --- Files ---

enum class Entry { kFile, kFifo, kLinkOutside };
// What a search makes of an entry: deleted; not found at all; or found and kept, the deletion
// failing at it.
enum class Outcome { kDeleted, kNotFound, kKept };

// What Linux alone can hold: a leading dot, each form of the user.DOSATTRIB record, a FIFO, a
// symbolic link.
TEST_F(LinuxDosFilesTest, DotsRecordFormsFifosAndLinksAreNeverTakenForOrdinaryFiles) {
  if (!UserXattrsSupported()) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes";
  }
  File("outside/target.msg", "not to be touched");
  // dosAttrib tells two things apart: std::nullopt leaves the file without the attribute, while ""
  // stores an attribute of zero length, which counts as a value that cannot be decoded.
  struct EntryCase {
    const char* what;
    std::string name;
    Entry entry;
    std::optional<std::string> dosAttrib;
    Outcome outcome;
  };
  // In the attribute 0x01 is read-only, 0x02 hidden, 0x04 system and 0x20 archive, so 0x24 is
  // system and archive and must not be found. The text ended by NUL is built with its length, 5,
  // because a plain literal would stop before the NUL.
  const EntryCase cases[] = {
      {"hidden by a leading dot", ".h.msg", Entry::kFile, std::nullopt, Outcome::kNotFound},
      {"archive only, hex ended by NUL", "an.msg", Entry::kFile, std::string("0x20\0", 5),
       Outcome::kDeleted},
      {"hidden, binary version 3", "h3.msg", Entry::kFile, BinaryDosAttrib(3, 1, 0x02),
       Outcome::kNotFound},
      {"system, binary version 4", "s4.msg", Entry::kFile, BinaryDosAttrib(4, 1, 0x24),
       Outcome::kNotFound},
      {"archive, binary version 5", "a5.msg", Entry::kFile, BinaryDosAttrib(5, 1, 0x20),
       Outcome::kDeleted},
      // The attribute counts whatever the valid flags say, as the file server reads it.
      {"system, binary, not marked valid", "n3.msg", Entry::kFile, BinaryDosAttrib(3, 0, 0x04),
       Outcome::kNotFound},
      // Version 2 exactly as the file server writes it: no padding after the name.
      {"hidden and archive, binary version 2 as written", "FILE.MSG", Entry::kFile,
       FromHex("3078323200000200020000000000000022000000000000000700000000000000001000000000000037"
               "802ba1e593dd0137802ba1e593dd0137802ba1e593dd0146494c452e4d534700"),
       Outcome::kNotFound},
      // Values that cannot be decoded: the file may be hidden or system for all anyone knows.
      {"binary version 2, too short for it", "v2.msg", Entry::kFile, BinaryDosAttrib(2, 1, 0x04),
       Outcome::kKept},
      {"binary version 6", "v6.msg", Entry::kFile, BinaryDosAttrib(6, 1, 0x04), Outcome::kKept},
      {"binary, cut short", "cut.msg", Entry::kFile, BinaryDosAttrib(4, 1, 0x04).substr(0, 14),
       Outcome::kKept},
      {"a text that is no attribute", "junk.msg", Entry::kFile, "junk", Outcome::kKept},
      {"hex with an upper-case X", "X.msg", Entry::kFile, "0X20", Outcome::kKept},
      {"an empty value", "e.msg", Entry::kFile, "", Outcome::kKept},
      {"a FIFO", "fifo.msg", Entry::kFifo, std::nullopt, Outcome::kNotFound},
      {"a symbolic link to a file elsewhere", "link.msg", Entry::kLinkOutside, std::nullopt,
       Outcome::kNotFound},
  };
  int n = 0;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "area" + std::to_string(++n);
    // Each case has a directory of its own, so the mask can match at most the one entry under
    // test. keep.txt does not match and must outlive the deletion.
    const std::string entry = dir + "/" + c.name;
    Dir(dir);
    File(dir + "/keep.txt");
    switch (c.entry) {
      case Entry::kFile:
        File(entry, "message");
        break;
      case Entry::kFifo:
        Fifo(entry);
        break;
      case Entry::kLinkOutside:
        Link(entry, P("outside/target.msg"));
        break;
    }
    if (c.dosAttrib) {
      ASSERT_TRUE(SetDosAttrib(entry, *c.dosAttrib)) << std::strerror(errno);
    }

    auto files = OnD(dir);
    // An entry that is kept is still found. The search and the deletion thus differ on purpose for
    // a value that cannot be decoded: the user sees the file, but it is not deleted.
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), c.outcome == Outcome::kNotFound ? "" : c.name);
    // std::nullopt means that the deletion succeeds. A hidden entry gives the same failure as an
    // empty directory, and a kept one gives a refusal of access.
    const std::optional<FailureCode> expected = c.outcome == Outcome::kDeleted ? std::nullopt
                                                : c.outcome == Outcome::kKept
                                                    ? std::optional(FailureCode::kAccessDenied)
                                                    : std::optional(FailureCode::kFileNotFound);
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), expected);
    EXPECT_EQ(Exists(entry), c.outcome != Outcome::kDeleted);
    EXPECT_TRUE(Exists(dir + "/keep.txt"));
  }
  // Checked once after all cases: neither searching nor deleting may have reached through the link
  // to its target.
  EXPECT_EQ(Contents("outside/target.msg"), "not to be touched");
}

// Runs as an ordinary user over three directories: one unreadable file among many, one alone, and
// one whose name begins with a dot.
TEST_F(LinuxDosFilesTest, AFileWhoseAttributesCannotBeReadIsFoundAndStopsTheDeletion) {
  // An ordinary user may read no extended attribute of a file it may not read: such a file
  // may be hidden or system for all the program knows, so it is found but never deleted.
  for (int i = 0; i < 20; ++i) File("Mixed/m" + std::to_string(100 + i) + ".msg", "m");
  const std::vector<std::string> order = HostOrder("Mixed");
  // With 20 files stop is 10. The files at positions 0 to 9 in the host's order are deleted, the
  // one at 10 stops the deletion, and those from 10 to 19 remain.
  const std::size_t stop = order.size() / 2;
  Mode("Mixed/" + order[stop], 0200);
  File("Closed/c.msg", "c");
  Mode("Closed/c.msg", 0000);
  // The leading dot alone makes this file hidden, so the unreadable attributes do not matter: it
  // is not found and the deletion answers 2, not 5.
  File("Dotted/.d.msg", "d");
  Mode("Dotted/.d.msg", 0000);
  const std::string root = root_;
  const std::string seen = Unprivileged([root] {
    std::string all;
    LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), root);
    files.Start();
    for (const char* dir : {"D:\\Mixed", "D:\\Closed", "D:\\Dotted"}) {
      files.ChangeDirectory(dir);
      const std::string first = files.FirstMatchingFile("*.MSG");
      const std::optional<FailureCode> code = CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); });
      all += std::string(dir) + (first.empty() ? " none" : " found") + " delete " +
             (code ? std::to_string(static_cast<int>(*code)) : std::string("ok")) + "; ";
    }
    return all;
  });
  if (Cannot(seen)) GTEST_SKIP() << seen;
  EXPECT_EQ(seen,
            "D:\\Mixed found delete 5; D:\\Closed found delete 5; D:\\Dotted none delete 2; ");
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    // Checks the exact point of the stop: nothing from the unreadable file onwards may be gone,
    // and nothing before it may be left.
    EXPECT_EQ(Exists("Mixed/" + order[i]), i >= stop);
  }
  EXPECT_TRUE(Exists("Closed/c.msg"));
  EXPECT_TRUE(Exists("Dotted/.d.msg"));
}

// The host would let root, or the owner of the folder, delete such a file without complaint. The
// refusal therefore has to come from the program's own reading of the mode and of the DOS
// attribute.
TEST_F(LinuxDosFilesTest, AReadOnlyFileIsFoundButNeverDeletedAlsoByRoot) {
  const bool xattrs = UserXattrsSupported();
  struct ReadOnlyCase {
    const char* what;
    mode_t mode;
    std::optional<std::string> dosAttrib;
  };
  // Mode 0466 gives group and others the right to write but not the owner, so it is the owner's
  // bit that decides. The second file is writable by mode and read-only by its attribute, 0x01,
  // alone.
  const ReadOnlyCase cases[] = {
      {"owner write bit clear, others may write", 0466, std::nullopt},
      {"DOS read-only, binary", 0644, BinaryDosAttrib(4, 1, 0x01)},
  };
  int n = 0;
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without extended attributes only the case that needs one is passed over; the case decided by
    // the mode still runs.
    if (c.dosAttrib && !xattrs) continue;
    const std::string dir = "ro" + std::to_string(++n);
    File(dir + "/r.msg", "keep me");
    Mode(dir + "/r.msg", c.mode);
    if (c.dosAttrib) {
      ASSERT_TRUE(SetDosAttrib(dir + "/r.msg", *c.dosAttrib));
    }
    auto files = OnD(dir);
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "r.msg");
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
    EXPECT_EQ(Contents(dir + "/r.msg"), "keep me");
  }
}

// The immutable flag makes the host itself refuse one deletion out of many. That cannot be known
// from the mode or the attributes, so it shows up only when the file is to be removed.
TEST_F(LinuxDosFilesTest, TheDeletionStopsAtAFileTheHostRefusesToDelete) {
  // More files than the deletion holds queued at once, so that the refusal comes while the
  // search is ahead of the deletion.
  for (int i = 0; i < 1500; ++i) File("Area/m" + std::to_string(10000 + i) + ".msg");
  const std::vector<std::string> order = HostOrder("Area");
  // Of the 1500 files, the 1000 before this position must be gone afterwards, and the refused one
  // and the 499 behind it must still be there.
  const std::size_t stop = 1000;
  const std::string refused = P("Area/" + order[stop]);
  if (!SetImmutable(refused, true)) {
    GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
  }
  auto files = OnD("Area");
  const std::optional<FailureCode> code = CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); });
  // The flag comes off before the first check, so that TearDown can remove the scratch folder
  // whatever the checks find.
  SetImmutable(refused, false);
  EXPECT_EQ(code, FailureCode::kAccessDenied);
  // Mismatches are counted, so a wrong stopping point gives one message and not up to 1500.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (Exists("Area/" + order[i]) != (i >= stop)) ++wrong;
  }
  EXPECT_EQ(wrong, 0u) << "files deleted after the refusal, or kept before it";
}

// There are two ways to read the attribute, the system call filtered here and a path through
// /proc. The cases take away one, the other, or both: either is enough alone, and with both gone
// the failure must name /proc instead of deleting files whose attributes are unknown.
TEST_F(LinuxDosFilesTest, DosAttributesAreReadWithoutTheDirectoryAndNameCall) {
  if (!UserXattrsSupported()) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes";
  }
  constexpr long kGetXattrAt = 464;
  struct Host {
    const char* what;
    int refusal;  // what the call gives; 0: the call works
    bool withProc;
    std::string outcome;
  };
  const Host cases[] = {
      {"the call is missing", ENOSYS, true, "ok"},
      {"a filter refuses the call", EPERM, true, "ok"},
      {"no /proc, but the call works", 0, false, "ok"},
      {"neither", ENOSYS, false, "200 /proc is not mounted"},
  };
  int n = 0;
  for (const Host& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = P("area" + std::to_string(++n));
    File("area" + std::to_string(n) + "/a.msg");
    File("area" + std::to_string(n) + "/h.msg");
    File("area" + std::to_string(n) + "/s.msg");
    ASSERT_TRUE(SetDosAttrib("area" + std::to_string(n) + "/h.msg", "0x2"));
    ASSERT_TRUE(SetDosAttrib("area" + std::to_string(n) + "/s.msg", BinaryDosAttrib(3, 1, 4)));
    const std::string outcome = InChild([&c, &dir] {
      if (!c.withProc) {
        // The new mount namespace comes first, and its mounts are then made private. Without these
        // two steps, unmounting /proc could reach the system the tests run on. The calls need
        // privileges, and lacking them the case is reported as one that cannot be set up.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0) {
          return std::string(kCannot) + "cannot take /proc away: " + std::strerror(errno);
        }
      }
      // A refusal of 0 installs no filter, so the third case runs with a working call and no
      // /proc.
      if (c.refusal != 0 && !RefuseSystemCall(kGetXattrAt, c.refusal)) {
        return std::string(kCannot) + "cannot filter system calls: " + std::strerror(errno);
      }
      LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", dir}}), dir);
      const std::optional<Failure> failure = FailureOf([&] {
        files.Start();
        files.DeleteMatchingFiles("*.MSG");
      });
      return failure ? std::to_string(failure->Number()) + " " + failure->where : "ok";
    });
    // GTEST_SKIP returns from the test, so the cases after the first that cannot be set up do not
    // run either.
    if (Cannot(outcome)) GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, c.outcome);
    // a.msg is an ordinary file and goes whenever the deletion works. h.msg is hidden by a text
    // value and s.msg is marked system by a binary one; if the attributes were not really read,
    // these two would be deleted as well.
    EXPECT_EQ(Exists("area" + std::to_string(n) + "/a.msg"), c.outcome != "ok");
    EXPECT_TRUE(Exists("area" + std::to_string(n) + "/h.msg"));
    EXPECT_TRUE(Exists("area" + std::to_string(n) + "/s.msg"));
  }
}

// What the file system answers to the attribute read, on both ways of reading it: no
// attributes at all deletes an ordinary file; a refusal, or "no such file" for a file that is
// there (FUSE and network file systems answer so), keeps it, found, and fails the deletion.
TEST_F(LinuxDosFilesTest, AnAttributeReadThatFailsKeepsTheFileUnlessTheFileSystemHasNone) {
  constexpr long kGetXattrAt = 464;
  struct ReadCase {
    const char* what;
    int error;
    std::string outcome;  // what FirstMatchingFile gives, then the deletion's failure
  };
  // The errors chosen must not send the reader on to its other way. EPERM from the call by name
  // does that in the test above, where the deletion still succeeds; EACCES is expected to count as
  // the answer and keep the file.
  const ReadCase cases[] = {
      {"no extended attributes (ENOTSUP, also EOPNOTSUPP)", ENOTSUP, "a.msg ok"},
      {"no such file, while it is there", ENOENT, "a.msg 5"},
      {"an input/output error", EIO, "a.msg 5"},
      {"a refusal", EACCES, "a.msg 5"},
  };
  int n = 0;
  for (const bool byName : {true, false}) {
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byName ? ", by name" : ", through /proc"));
      const std::string area = "area" + std::to_string(++n);
      const std::string dir = P(area);
      File(area + "/a.msg", "message");
      const std::string outcome = InChild([&c, &dir, byName] {
        // By name, one filter makes the first call give the error under test. For the other way
        // the first call must look missing, with ENOSYS, and a second filter puts the error on
        // lgetxattr. The filters add up, so both hold at once.
        const bool filtered = byName ? RefuseSystemCall(kGetXattrAt, c.error)
                                     : RefuseSystemCall(kGetXattrAt, ENOSYS) &&
                                           RefuseSystemCall(SYS_lgetxattr, c.error);
        if (!filtered) {
          return std::string(kCannot) + "cannot filter system calls: " + std::strerror(errno);
        }
        LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", dir}}), dir);
        // Declared outside the inner function, so that the name found is still reported when the
        // deletion after it fails: "a.msg 5" says found, then refused.
        std::string found;
        const std::optional<Failure> failure = FailureOf([&] {
          files.Start();
          found = files.FirstMatchingFile("*.MSG");
          files.DeleteMatchingFiles("*.MSG");
        });
        return found + " " + (failure ? std::to_string(failure->Number()) : "ok");
      });
      if (Cannot(outcome)) GTEST_SKIP() << outcome;
      EXPECT_EQ(outcome, c.outcome);
      EXPECT_EQ(Exists(area + "/a.msg"), c.outcome != "a.msg ok");
    }
  }
}

// After a directory is entered, its host path is given to something else. Searching and deleting
// must go on in the directory that was entered and not look the path up anew, or files the user
// never chose would be deleted.
TEST_F(LinuxDosFilesTest, DeletionHappensInTheEnteredDirectoryEvenAfterItsPathIsReplaced) {
  struct Replacement {
    const char* what;
    bool byLink;
  };
  for (const Replacement& c : {Replacement{"renamed, a new directory in its place", false},
                               Replacement{"renamed, a symbolic link in its place", true}}) {
    SCOPED_TRACE(c.what);
    // The second round starts afresh; otherwise Old and the new Area from the first round would
    // stand in the way of the rename.
    std::filesystem::remove_all(P("d"));
    File("d/Area/a.msg");
    File("d/Elsewhere/b.msg");
    auto files = Started({{"TOVRIN_DRIVE_D", "@/d"}}, "d");
    ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\Area"); }), std::nullopt);

    // A rename moves the name but not the directory itself, so a folder already opened still holds
    // a.msg, now reachable on the host as d/Old.
    ASSERT_EQ(::rename(P("d/Area").c_str(), P("d/Old").c_str()), 0);
    if (c.byLink) {
      Link("d/Area", P("d/Elsewhere"));
    } else {
      File("d/Area/b.msg");
    }
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "a.msg");
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), std::nullopt);
    EXPECT_FALSE(Exists("d/Old/a.msg"));
    // With the link in place this path leads to Elsewhere/b.msg, because only the last part of a
    // path is looked at without following. With the new directory it is a file of its own. Both
    // match the mask and must survive.
    EXPECT_TRUE(Exists("d/Area/b.msg"));
    EXPECT_TRUE(Exists("d/Elsewhere/b.msg"));
    EXPECT_EQ(files->CurrentDirectory(), "D:\\Area");
  }
}

// Repeats searches and deletions in one directory without entering it again. If a listing went on
// from where the last one ended, the second search for *.MSG would find nothing.
TEST_F(LinuxDosFilesTest, TheEnteredDirectoryIsListedFromItsStartEachTime) {
  File("Area/a.msg");
  File("Area/note.txt");
  auto files = OnD();
  ASSERT_EQ(CodeOf([&] { files->ChangeDirectory("D:\\Area"); }), std::nullopt);
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "a.msg");
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "a.msg");
  EXPECT_EQ(files->FirstMatchingFile("*.TXT"), "note.txt");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("Area/a.msg"));
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "");
  // A file that arrives later is seen by the next search of the same directory.
  File("Area/b.msg");
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "b.msg");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  // The deletion before this one removed the last match, and a deletion that matches nothing is a
  // failure, not a success with no work to do.
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  EXPECT_TRUE(Exists("Area/note.txt"));
}

// A name given without a wildcard is deleted under narrower conditions than a mask: the file must
// be the one opened before, and must still be empty when the deletion comes.
TEST_F(LinuxDosFilesTest, OnlyTheListFileThatWasOpenedIsDeletedAndOnlyWhenItHoldsNoBytes) {
  struct ListCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // in the order they are made
    bool open;                                               // OpenOrCreateFile and CloseFile first
    std::function<void(const std::string& dir)> afterOpen;
    std::optional<FailureCode> code;
    std::map<std::string, std::string> remaining;  // every file left, with its bytes
  };
  const auto none = [](const std::string&) {};
  // With TOVRIN.bbs and tovrin.bbs neither name is exact, so byte order picks TOVRIN.bbs, 'T'
  // being 0x54 and 't' 0x74. Two cases differ only in the order of creation, to show that it has
  // no influence. The same file must be picked for opening and for deleting.
  const ListCase cases[] = {
      {"an empty list file", {{"TOVRIN.BBS", ""}}, true, none, std::nullopt, {}},
      {"a list file that holds lines",
       {{"TOVRIN.BBS", "D:\\MAIL\r\n"}},
       true,
       none,
       FailureCode::kAccessDenied,
       {{"TOVRIN.BBS", "D:\\MAIL\r\n"}}},
      {"in lower case", {{"tovrin.bbs", ""}}, true, none, std::nullopt, {}},
      {"the empty one opened, made first",
       {{"TOVRIN.bbs", ""}, {"tovrin.bbs", "D:\\MAIL\r\n"}},
       true,
       none,
       std::nullopt,
       {{"tovrin.bbs", "D:\\MAIL\r\n"}}},
      {"the empty one opened, made last",
       {{"tovrin.bbs", "D:\\MAIL\r\n"}, {"TOVRIN.bbs", ""}},
       true,
       none,
       std::nullopt,
       {{"tovrin.bbs", "D:\\MAIL\r\n"}}},
      {"the one that holds lines opened, an empty one beside it",
       {{"tovrin.bbs", ""}, {"TOVRIN.bbs", "D:\\MAIL\r\n"}},
       true,
       none,
       FailureCode::kAccessDenied,
       {{"tovrin.bbs", ""}, {"TOVRIN.bbs", "D:\\MAIL\r\n"}}},
      {"nothing opened",
       {{"TOVRIN.BBS", ""}},
       false,
       none,
       FailureCode::kFileNotFound,
       {{"TOVRIN.BBS", ""}}},
      {"replaced by another empty file after it was opened",
       {{"TOVRIN.BBS", ""}, {"other", ""}},
       true,
       [this](const std::string& dir) {
         // The new file has the same name and is just as empty, but it is not the file that was
         // opened. Name and size are thus not enough for a deletion; the identity of the file has
         // to agree.
         ASSERT_EQ(::rename(P(dir + "/other").c_str(), P(dir + "/TOVRIN.BBS").c_str()), 0);
       },
       FailureCode::kAccessDenied,
       {{"TOVRIN.BBS", ""}}},
      {"filled after it was opened",
       {{"TOVRIN.BBS", ""}},
       true,
       [this](const std::string& dir) { File(dir + "/TOVRIN.BBS", "D:\\NEW\r\n"); },
       FailureCode::kAccessDenied,
       {{"TOVRIN.BBS", "D:\\NEW\r\n"}}},
  };
  int n = 0;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "list" + std::to_string(++n);
    Dir(dir);
    for (const auto& [name, contents] : c.files) File(dir + "/" + name, contents);
    auto files = OnD(dir);
    if (c.open) {
      files->OpenOrCreateFile("TOVRIN.BBS");
      // The file is closed before the deletion, so what is known of the opened file must outlast
      // its descriptor.
      files->CloseFile();
    }
    c.afterOpen(dir);
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("TOVRIN.BBS"); }), c.code);
    std::map<std::string, std::string> remaining;
    // Compares the complete contents of the directory, which also catches a file that was created,
    // or a neighbour that was emptied or deleted.
    for (const std::string& name : HostOrder(dir)) remaining[name] = Contents(dir + "/" + name);
    EXPECT_EQ(remaining, c.remaining);
  }
}

// Creates the list file and deletes it again under umasks that leave it without the right to write
// or read. A mode that would protect someone else's file must not keep the program from removing
// the one it has just made.
TEST_F(LinuxDosFilesTest, AListFileCreatedUnderAnyUmaskIsDeletedAgain) {
  // The umask may clear the owner's bits; the created file is the program's own all the same.
  const mode_t masks[] = {0022, 0222, 0277, 0444, 0777};
  // The names hold the mask in decimal: 0022 gives mask18 and 0777 gives mask511. The directories
  // are made before the umask changes, since 0777 would leave them with no rights at all.
  for (mode_t mask : masks) Dir("mask" + std::to_string(mask));
  const std::string root = root_;
  const std::string seen = Unprivileged([root, &masks] {
    std::string all;
    for (mode_t mask : masks) {
      ::umask(mask);
      const std::string dir = root + "/mask" + std::to_string(mask);
      LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), dir);
      // -1 stays in the report when a step before FileLength fails, and so cannot be mistaken for
      // the length 0 of an empty file.
      std::int32_t length = -1;
      const std::optional<FailureCode> code = CodeOf([&] {
        files.Start();
        files.OpenOrCreateFile("TOVRIN.BBS");
        length = files.FileLength();
        files.CloseFile();
        files.DeleteMatchingFiles("TOVRIN.BBS");
      });
      all += std::to_string(mask) + ": length " + std::to_string(length) + " delete " +
             (code ? std::to_string(static_cast<int>(*code)) : std::string("ok")) + "; ";
    }
    return all;
  });
  if (Cannot(seen)) GTEST_SKIP() << seen;
  std::string expected;
  for (mode_t mask : masks) expected += std::to_string(mask) + ": length 0 delete ok; ";
  EXPECT_EQ(seen, expected);
  for (mode_t mask : masks) {
    EXPECT_TRUE(HostOrder("mask" + std::to_string(mask)).empty()) << mask;
  }
}

// Another holder keeps a read lease on the list file while the program opens it, reads its length
// and closes it. The lease tells whether the file was opened for writing, even if nothing was
// written.
TEST_F(LinuxDosFilesTest, AnExistingListIsOpenedForReadingOnlyAndAReadLeaseOnItHolds) {
  File("Bbs/TOVRIN.BBS", "D:\\MAIL\r\n");
  const std::string root = root_;
  const std::string seen = InChild([root] {
    // A file server holding a read lease, as with kernel oplocks. Opening the file for
    // writing would start breaking the lease (and signal this process).
    const int held = ::open((root + "/Bbs/TOVRIN.BBS").c_str(), O_RDONLY | O_CLOEXEC);
    // A lease can be refused by the file system or for lack of rights over the file; the test is
    // then skipped, as it would have nothing to observe.
    if (held < 0 || ::fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
      return std::string(kCannot) + "cannot take a read lease here: " + std::strerror(errno);
    }
    LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), root + "/Bbs");
    std::int32_t length = -1;
    const std::optional<Failure> failure = FailureOf([&] {
      files.Start();
      files.OpenOrCreateFile("TOVRIN.BBS");
      length = files.FileLength();
      files.CloseFile();
    });
    // F_GETLEASE still gives F_RDLCK as long as nobody has asked for a conflicting access. The
    // length 9 beside it, the size of the line with its CR and LF, shows that the file really was
    // opened.
    const int lease = ::fcntl(held, F_GETLEASE);
    return (failure ? std::to_string(failure->Number()) + " " + failure->where
                    : std::string("ok")) +
           " length " + std::to_string(length) +
           (lease == F_RDLCK ? " lease held" : " lease broken");
  });
  if (Cannot(seen)) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, "ok length 9 lease held");
  EXPECT_EQ(Contents("Bbs/TOVRIN.BBS"), "D:\\MAIL\r\n");
}

TEST_F(LinuxDosFilesTest, TheListFileIsFoundByItsNameInADirectoryThatCannotBeListed) {
  // A home directory that may be entered and written but not read: the list file is created
  // and looked up by its exact name, so the presence check must be able to delete it again.
  struct DropCase {
    const char* what;
    std::optional<std::string> contents;  // nothing: no list file
    std::string outcome;
    bool remains;
  };
  const DropCase cases[] = {
      {"a missing list file is created and removed again", std::nullopt, "length 0 delete ok",
       false},
      {"a list file that holds lines stays", "D:\\MAIL\r\n", "length 9 delete 5", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string dir = "drop" + std::to_string(i);
    Dir(dir);
    if (cases[i].contents) File(dir + "/TOVRIN.BBS", *cases[i].contents);
    // 0300 lets the owner enter the directory and create or delete in it, but not list it. It is
    // set last, after the list file is in place.
    Mode(dir, 0300);
  }
  const std::string root = root_;
  const std::string seen = Unprivileged([root, &cases] {
    std::string all;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), root + "/drop" + std::to_string(i));
      std::int32_t length = -1;
      const std::optional<FailureCode> code = CodeOf([&] {
        files.Start();
        files.OpenOrCreateFile("TOVRIN.BBS");
        length = files.FileLength();
        files.CloseFile();
        files.DeleteMatchingFiles("TOVRIN.BBS");
      });
      // One line for each case, in the order of the table; the parent reads the lines back in that
      // order and matches them by position.
      all += "length " + std::to_string(length) + " delete " +
             (code ? std::to_string(static_cast<int>(*code)) : std::string("ok")) + "\n";
    }
    return all;
  });
  if (Cannot(seen)) GTEST_SKIP() << seen;
  std::istringstream lines(seen);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, cases[i].outcome);
    const std::string list = "drop" + std::to_string(i) + "/TOVRIN.BBS";
    EXPECT_EQ(Exists(list), cases[i].remains);
    // A refused deletion must leave the bytes as well as the name, since a list emptied by the
    // attempt would still exist.
    if (cases[i].contents) {
      EXPECT_EQ(Contents(list), *cases[i].contents);
    }
  }
}

TEST_F(LinuxDosFilesTest, OpenOrCreateFileFindsTheNameWithoutRegardToCase) {
  struct OpenCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::int32_t length;
  };
  // The lengths differ within a case, so the length alone tells which file was opened: 5 can only
  // be TOVRIN.BBS, and 2 can only be Tovrin.bbs, which comes before tovrin.bbs in byte order.
  const OpenCase cases[] = {
      {"in another case", {{"tovrin.bbs", "abc"}}, 3},
      {"the exact case first", {{"TOVRIN.BBS", "12345"}, {"tovrin.bbs", "abc"}}, 5},
      {"else the first in byte order", {{"Tovrin.bbs", "ab"}, {"tovrin.bbs", "abc"}}, 2},
  };
  int n = 0;
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "open" + std::to_string(++n);
    Dir(dir);
    for (const auto& [name, contents] : c.files) File(dir + "/" + name, contents);
    auto files = OnD(dir);
    files->OpenOrCreateFile("TOVRIN.BBS");
    EXPECT_EQ(files->FileLength(), c.length);
    files->CloseFile();
    EXPECT_EQ(HostOrder(dir).size(), c.files.size());  // nothing created
  }
}

// Follows a list file that does not exist yet from its creation to its closing. The length can be
// asked only while the file is open, and the new file gets the ordinary mode that the umask
// allows.
TEST_F(LinuxDosFilesTest, OpenOrCreateFileCreatesAMissingFileEmpty) {
  Dir("Bbs");
  File("Bbs/other.bbs", "x");
  auto files = OnD("Bbs");
  files->OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(files->FileLength(), 0);
  files->CloseFile();
  EXPECT_EQ(CodeOf([&] { files->FileLength(); }), FailureCode::kFileNotOpen);
  files->CloseFile();  // closing again does nothing

  struct stat status;
  ASSERT_EQ(::lstat(P("Bbs/TOVRIN.BBS").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // The umask can be read only by setting it, so it is set to 0 and put back at once. Under the
  // common mask 0022 the file is expected to have 0666 & ~0022, which is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// The list name here belongs to something other than a plain file. Opening a FIFO for reading in
// the usual way waits until a writer appears, so a mistake would make the test hang rather than
// fail.
TEST_F(LinuxDosFilesTest, OpenOrCreateFileRefusesWhatIsNotAFileWithoutBlocking) {
  File("outside/list", "linked");
  Fifo("outside/fifo");
  struct RefusalCase {
    const char* what;
    std::function<void(const std::string&)> make;
    std::optional<FailureCode> code;
  };
  // A link is judged by what it leads to: a file is opened, a FIFO or a device is refused, and a
  // missing target gives file not found instead of being created through the link.
  const RefusalCase cases[] = {
      {"a FIFO", [this](const std::string& p) { Fifo(p); }, FailureCode::kAccessDenied},
      {"a link to a FIFO", [this](const std::string& p) { Link(p, P("outside/fifo")); },
       FailureCode::kAccessDenied},
      {"a link to a device", [this](const std::string& p) { Link(p, "/dev/null"); },
       FailureCode::kAccessDenied},
      {"a dangling link", [this](const std::string& p) { Link(p, P("outside/none")); },
       FailureCode::kFileNotFound},
      {"a link to a file is followed", [this](const std::string& p) { Link(p, P("outside/list")); },
       std::nullopt},
  };
  int n = 0;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "refuse" + std::to_string(++n);
    Dir(dir);
    c.make(dir + "/TOVRIN.BBS");
    auto files = OnD(dir);
    EXPECT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), c.code);
    // After a refusal no file may count as open. For the link to a file, std::nullopt says that
    // the length can be read.
    EXPECT_EQ(CodeOf([&] { files->FileLength(); }),
              c.code ? std::optional(FailureCode::kFileNotOpen) : std::nullopt);
    EXPECT_EQ(HostOrder(dir).size(), 1u);  // nothing created beside it
  }
}

TEST_F(LinuxDosFilesTest, WritingRefusedByAReadOnlyFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only tmpfs needs root";
  Dir("ro");
  // The tmpfs is mounted writable at first, since the files have to be put into it, and is made
  // read-only afterwards by the remount.
  if (::mount("tovrin-test", P("ro").c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Noted at once, so that TearDown unmounts it even if the remount or a later check fails.
  mounts_.push_back(P("ro"));
  File("ro/Bbs/TOVRIN.BBS", "D:\\MAIL\r\n");
  File("ro/Empty/a.msg", "message");
  ASSERT_EQ(::mount(nullptr, P("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);

  auto files = OnD("ro/Bbs");
  // An existing file is opened for reading only.
  ASSERT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), std::nullopt);
  EXPECT_EQ(files->FileLength(), 9);
  files->CloseFile();
  // A missing one cannot be created, and a file cannot be deleted.
  files->ChangeDirectory("D:\\ro\\Empty");
  EXPECT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  // The failed creation must not leave the list file that was closed before, or a half-opened new
  // one, as the current file.
  EXPECT_EQ(CodeOf([&] { files->FileLength(); }), FailureCode::kFileNotOpen);
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_TRUE(Exists("ro/Empty/a.msg"));
  EXPECT_FALSE(Exists("ro/Empty/TOVRIN.BBS"));
}

// --- Text files ---

// A list file that is a symbolic link to an empty file is opened (the link followed, for
// reading), found empty, and never deleted: neither the link nor what it leads to.
TEST_F(LinuxDosFilesTest, AListFileThatIsALinkToAnEmptyFileStaysWithItsTarget) {
  File("Bbs/empty.txt");
  Link("Bbs/TOVRIN.BBS", "empty.txt");
  auto files = OnD("Bbs");
  files->OpenOrCreateFile("TOVRIN.BBS");
  EXPECT_EQ(files->FileLength(), 0);
  files->CloseFile();
  // The search takes no notice of links, so the name that could be opened a moment ago is not
  // found for deletion. The size of 0 makes this the telling case, as an empty plain file would be
  // deleted.
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("TOVRIN.BBS"); }), FailureCode::kFileNotFound);
  struct stat status;
  EXPECT_EQ(::lstat(P("Bbs/TOVRIN.BBS").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_TRUE(Exists("Bbs/empty.txt"));
}

// The descriptors open after many rounds of entering, searching, deleting and reading the list
// are those open before: none is left behind.
TEST_F(LinuxDosFilesTest, NoDescriptorIsLeftOpenOverManyLines) {
  // The count includes ".", ".." and the descriptor of this listing itself. They are in both
  // counts alike, so only the comparison of the two means anything. -1 stands for a missing /proc,
  // and the check on the first count catches it.
  const auto openDescriptors = [] {
    int count = 0;
    DIR* entries = ::opendir("/proc/self/fd");
    if (entries == nullptr) return -1;
    while (::readdir(entries) != nullptr) ++count;
    ::closedir(entries);
    return count;
  };
  for (int i = 0; i < 5; ++i) Dir("d/A" + std::to_string(i) + "/Net");
  Dir("d/Closed");
  Mode("d/Closed", 0311);
  File("d/Bbs/TOVRIN.BBS", "D:\\A0\r\n");
  auto files = Started({{"TOVRIN_DRIVE_D", "@/d"}}, "d/Bbs");
  // Counted after the start, so the descriptors the object holds all the time are part of the
  // measure.
  const int before = openDescriptors();
  ASSERT_GT(before, 0);
  for (int round = 0; round < 40; ++round) {
    // Rounds go through five areas in turn: round 7 puts its file in d/A2/Net, which is then
    // entered as D:\A2\net.
    const std::string area = "d/A" + std::to_string(round % 5) + "/Net";
    File(area + "/m" + std::to_string(round) + ".msg");
    File(area + "/.hidden.msg");
    files->OpenOrCreateFile("TOVRIN.BBS");
    files->FileLength();
    files->CloseFile();
    // The text file stays open while directories are changed and files deleted, until the
    // CloseFile at the end of the round. The steps overlap on purpose, so that a descriptor lost
    // in one while another is active would show.
    files->OpenTextFile("TOVRIN.BBS");
    files->ReadTextLine();
    files->ChangeDirectory("D:\\A" + std::to_string(round % 5) + "\\net");  // case: name by name
    files->FirstMatchingFile("*.MSG");
    files->DeleteMatchingFiles("*.MSG");
    // The answers of these steps are ignored, because root may list Closed and an ordinary user
    // may not. What counts is that a step that fails leaves no descriptor behind either.
    CodeOf([&] { files->ChangeDirectory("D:\\Closed"); });
    CodeOf([&] { files->FirstMatchingFile("*.MSG"); });
    CodeOf([&] { files->DeleteMatchingFiles("M.MSG"); });
    CodeOf([&] { files->ChangeDirectory("D:\\GONE\\X"); });
    // Back to the directory the first count was taken in, so that the object holds the same kind
    // of state when the descriptors are counted again.
    files->ChangeDirectory("D:\\Bbs");
    files->CloseFile();
  }
  EXPECT_EQ(openDescriptors(), before);
}

// TOVRIN_SAMBA_MAP reads hidden and system from the execute bits where Samba keeps them
// ("map hidden", "map system"); a record that says otherwise does not clear a bit Samba shows.
TEST_F(LinuxDosFilesTest, SambaMappedExecuteBitsHideAFileOnlyWhenAskedFor) {
  const bool xattrs = UserXattrsSupported();
  struct MapCase {
    const char* what;
    std::optional<std::string> setting;
    mode_t mode;
    std::optional<std::string> record;
    bool deleted;
  };
  // The others' execute bit, as in 0601, stands for hidden, and the group's, as in 0610, for
  // system. Each word of the setting switches on its own bit only. In the last case the record
  // cannot be decoded, which by itself would keep the file but show it; the bit settles that it is
  // hidden, so it is not found at all.
  const MapCase cases[] = {
      {"no setting: execute bits mean nothing", std::nullopt, 0711, std::nullopt, true},
      {"hidden: the others' execute bit", "hidden", 0601, std::nullopt, false},
      {"hidden: the group's bit alone", "hidden", 0610, std::nullopt, true},
      {"system: the group's execute bit", "system", 0610, std::nullopt, false},
      {"system: the others' bit alone", "system", 0601, std::nullopt, true},
      {"both words", "hidden,system", 0610, std::nullopt, false},
      {"both words, neither bit", "system,hidden", 0700, std::nullopt, true},
      {"a record of archive only does not clear the bit", "hidden", 0601, "0x20", false},
      {"a record of hidden still counts", "system", 0600, "0x2", false},
      {"an undecodable record with the bit: hidden", "hidden", 0601, "junk", false},
  };
  int n = 0;
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.record && !xattrs) continue;
    const std::string area = "area" + std::to_string(++n);
    File(area + "/a.msg");
    Mode(area + "/a.msg", c.mode);
    if (c.record) {
      ASSERT_TRUE(SetDosAttrib(area + "/a.msg", *c.record));
    }
    Env env{{"TOVRIN_DRIVE_D", "@"}};
    // The setting is left out of the environment when the case has none, so the first case tests
    // its absence and not an empty value.
    if (c.setting) env["TOVRIN_SAMBA_MAP"] = *c.setting;
    auto files = Started(env, area);
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), c.deleted ? "a.msg" : "");
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }),
              c.deleted ? std::nullopt : std::optional(FailureCode::kFileNotFound));
    EXPECT_EQ(Exists(area + "/a.msg"), !c.deleted);
  }

  // Words are compared with regard to case, and one unknown word spoils the whole setting. The
  // check looks only at the start of the message, which must name the setting.
  for (const char* bad : {"hidden,archive", "Hidden", "yes"}) {
    SCOPED_TRACE(bad);
    const std::optional<Failure> failure = FailureOf([&] {
      Started({{"TOVRIN_DRIVE_D", "@"}, {"TOVRIN_SAMBA_MAP", bad}}, "");
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, FailureCode::kBrokenInstallation);
    EXPECT_EQ(failure->where.rfind("TOVRIN_SAMBA_MAP ", 0), 0u) << failure->where;
  }
}

// FAT file systems keep real DOS attributes, SMB client mounts show the server's in
// user.cifs.dosattrib: the file system a folder is on, asked once, says where they are read.
// Neither can be mounted here: the file system's type and the FAT call's answer are stood in
// for, and user.cifs.dosattrib is a user attribute on the temporary folder's file system.
TEST_F(LinuxDosFilesTest, AttributesComeFromWhereTheFileSystemKeepsThem) {
  const bool xattrs = UserXattrsSupported();
  constexpr long long kFat = 0x4d44;
  constexpr long long kCifs = 0xFF534D42;
  constexpr long long kSmb2 = 0xFE534D42;
  // Builds the four bytes of the attribute word, least significant first: 0x22 becomes 22 00 00
  // 00.
  const auto word = [](std::uint32_t bits) {
    return std::string{static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                       static_cast<char>((bits >> 16) & 0xFF), static_cast<char>(bits >> 24)};
  };
  struct StoreCase {
    const char* what;
    long long type;
    std::optional<std::string> cifsValue;  // user.cifs.dosattrib
    std::optional<std::string> record;     // user.DOSATTRIB
    int fatAnswer;                         // the FAT call's errno, 0 when it answers fatBits
    std::uint32_t fatBits;
    Outcome outcome;
  };
  // The table sets the places against each other. A record of "0x2" beside another source must not
  // hide the file, while in the rows marked elsewhere the record is what counts. A missing word on
  // cifs or a failed FAT call means the attributes are unknown, so the file is kept; elsewhere a
  // missing record means there are none, so it is deleted.
  const StoreCase cases[] = {
      {"cifs: hidden and archive", kCifs, word(0x22), std::nullopt, 0, 0, Outcome::kNotFound},
      {"smb3: system", kSmb2, word(0x04), std::nullopt, 0, 0, Outcome::kNotFound},
      {"cifs: archive", kCifs, word(0x20), std::nullopt, 0, 0, Outcome::kDeleted},
      {"cifs: read-only", kCifs, word(0x21), std::nullopt, 0, 0, Outcome::kKept},
      {"cifs: the word counts, not a record", kCifs, word(0x20), "0x2", 0, 0, Outcome::kDeleted},
      {"cifs: no word", kCifs, std::nullopt, std::nullopt, 0, 0, Outcome::kKept},
      {"cifs: a word of three bytes", kCifs, word(0x20).substr(0, 3), std::nullopt, 0, 0,
       Outcome::kKept},
      {"fat: hidden", kFat, std::nullopt, std::nullopt, 0, 0x02, Outcome::kNotFound},
      {"fat: system and archive", kFat, std::nullopt, std::nullopt, 0, 0x24, Outcome::kNotFound},
      {"fat: archive", kFat, std::nullopt, std::nullopt, 0, 0x20, Outcome::kDeleted},
      {"fat: read-only", kFat, std::nullopt, std::nullopt, 0, 0x01, Outcome::kKept},
      {"fat: the bits count, not a record", kFat, std::nullopt, "0x2", 0, 0x20, Outcome::kDeleted},
      {"fat: the call refused", kFat, std::nullopt, std::nullopt, ENOTTY, 0, Outcome::kKept},
      {"fat: an input/output error", kFat, std::nullopt, std::nullopt, EIO, 0, Outcome::kKept},
      {"elsewhere: the record", 0xEF53, std::nullopt, "0x2", 0, 0, Outcome::kNotFound},
      {"elsewhere: nothing", 0xEF53, std::nullopt, std::nullopt, 0, 0, Outcome::kDeleted},
      {"a type that cannot be told: the record", -1, std::nullopt, "0x4", 0, 0, Outcome::kNotFound},
  };
  int n = 0;
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.cifsValue || c.record) && !xattrs) continue;
    const std::string area = "store" + std::to_string(++n);
    File(area + "/a.msg", "message");
    File(area + "/keep.txt");
    if (c.cifsValue) {
      ASSERT_EQ(::setxattr(P(area + "/a.msg").c_str(), "user.cifs.dosattrib", c.cifsValue->data(),
                           c.cifsValue->size(), 0),
                0)
          << std::strerror(errno);
    }
    if (c.record) {
      ASSERT_TRUE(SetDosAttrib(area + "/a.msg", *c.record));
    }
    auto files = OnD(area);
    int typeAsked = 0;
    // The object has been started already when the probes are replaced, so the type must be asked
    // when the folder is first searched. If the start had asked for it, the counter would stay at
    // 0 and the real type would be used.
    files->host().probe.fileSystemType = [&](int) {
      ++typeAsked;
      return c.type;
    };
    files->host().probe.fatAttributes = [&](int, std::uint32_t& bits) {
      // Answers as a system call would: -1 with the reason in errno, or 0 with the bits filled in.
      if (c.fatAnswer != 0) {
        errno = c.fatAnswer;
        return -1;
      }
      bits = c.fatBits;
      return 0;
    };
    EXPECT_EQ(files->FirstMatchingFile("*.MSG"), c.outcome == Outcome::kNotFound ? "" : "a.msg");
    const std::optional<FailureCode> expected = c.outcome == Outcome::kDeleted ? std::nullopt
                                                : c.outcome == Outcome::kKept
                                                    ? std::optional(FailureCode::kAccessDenied)
                                                    : std::optional(FailureCode::kFileNotFound);
    EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), expected);
    EXPECT_EQ(Exists(area + "/a.msg"), c.outcome != Outcome::kDeleted);
    // By now the folder has been searched and then deleted from, with two files in it, so the
    // answer must have been kept between the two calls.
    EXPECT_EQ(typeAsked, 1);  // once for the folder, however many files are looked at
  }
}

// --- The primitives alone ---

// Drive D is the temporary folder; its root opened.
struct Primitives {
  explicit Primitives(const std::string& root) : host(Lookup({{"TOVRIN_DRIVE_D", root}}), root) {
    std::array<HostDrive, 26> drives;
    std::string why;
    // The drives must be read before a root can be opened, and && keeps that order. Tests check ok
    // first, since rootFolder is of no use when either step fails.
    ok = host.ReadDrives(drives, why) && host.OpenRoot('D', rootFolder) == HostError::kNone;
  }
  LinuxDosHost host;
  // Members are destroyed in reverse order, so the folder is gone before the host that opened it.
  std::unique_ptr<HostFolder> rootFolder;
  bool ok = false;
};

// Asks the host about entries one by one, below the level of DOS names and masks. Inspect looks at
// the entry itself, so a link is neither the file it leads to nor missing when its target is.
TEST_F(LinuxDosFilesTest, InspectTellsWhatAnEntryIsWithoutFollowingIt) {
  File("a/plain.msg", "12345");
  File("a/.dot.msg");
  File("a/ro.msg");
  Mode("a/ro.msg", 0444);
  Dir("a/dir.msg");
  Fifo("a/fifo.msg");
  File("outside.msg", "x");
  Link("a/link.msg", P("outside.msg"));
  Link("a/dangling.msg", P("nowhere"));
  Primitives p(root_);
  ASSERT_TRUE(p.ok);
  std::unique_ptr<HostFolder> a;
  std::vector<Text> own;
  ASSERT_EQ(p.host.OpenFolder(*p.rootFolder, {"a"}, a, own), HostError::kNone);
  EXPECT_EQ(own, std::vector<Text>{"a"});

  using What = HostFacts::What;
  struct InspectCase {
    const char* name;
    What what;
    bool hidden;
    bool readOnly;
  };
  // Names must match exactly here: PLAIN.MSG is gone although plain.msg exists, so ignoring case
  // is left to the code that calls these primitives. The leading dot makes a file hidden, and mode
  // 0444 makes one read-only.
  const InspectCase cases[] = {
      {"plain.msg", What::kFile, false, false},     {".dot.msg", What::kFile, true, false},
      {"ro.msg", What::kFile, false, true},         {"dir.msg", What::kOther, false, false},
      {"fifo.msg", What::kOther, false, false},     {"link.msg", What::kOther, false, false},
      {"dangling.msg", What::kOther, false, false}, {"missing.msg", What::kGone, false, false},
      {"PLAIN.MSG", What::kGone, false, false},
  };
  for (const InspectCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostFacts facts;
    p.host.Inspect(*a, c.name, nullptr, InspectFor::kSearch, facts);
    EXPECT_EQ(facts.what, c.what);
    EXPECT_EQ(facts.hidden, c.hidden);
    // The two further facts are checked for plain files only; for the other kinds nothing is
    // expected of them here.
    if (c.what == What::kFile) {
      EXPECT_EQ(facts.readOnly, c.readOnly);
      EXPECT_EQ(facts.attributes, HostFacts::Attributes::kNone);
    }
  }

  // Size and identity are the open file's own.
  HostFacts facts;
  p.host.Inspect(*a, "plain.msg", nullptr, InspectFor::kLookup, facts);
  EXPECT_EQ(facts.size, 5u);
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(p.host.OpenFileForReading(*a, "plain.msg", file), HostError::kNone);
  HostIdentity identity;
  ASSERT_EQ(p.host.FileIdentity(*file, identity), HostError::kNone);
  // Inspecting by name and asking the open descriptor must give the same identity. Without that, a
  // name could not be recognised as the file that was opened earlier.
  EXPECT_EQ(facts.identity, identity);
  std::uint64_t length = 0;
  ASSERT_EQ(p.host.FileLength(*file, length), HostError::kNone);
  EXPECT_EQ(length, 5u);

  // Only a regular file is held for deletion: an inspected link is never deleted, nor its
  // target.
  p.host.Inspect(*a, "link.msg", nullptr, InspectFor::kDeletion, facts);
  EXPECT_EQ(p.host.DeleteInspected(), HostError::kOther);
  EXPECT_TRUE(Exists("a/link.msg"));
  EXPECT_EQ(Contents("outside.msg"), "x");
  p.host.Inspect(*a, "plain.msg", nullptr, InspectFor::kDeletion, facts);
  EXPECT_EQ(p.host.DeleteInspected(), HostError::kNone);
  EXPECT_FALSE(Exists("a/plain.msg"));
  EXPECT_EQ(p.host.DeleteInspected(), HostError::kOther);  // nothing held any more
}

TEST_F(LinuxDosFilesTest, FoldersOpenInOneCallAndSayWhyNot) {
  Dir("d/A/B");
  File("d/A/file");
  Link("d/loop", "loop");
  Link("d/toA", P("d/A"));
  Primitives p(root_);
  ASSERT_TRUE(p.ok);
  struct OpenCase {
    std::vector<Text> names;
    HostError error;
  };
  // Names are taken exactly, so "a" does not find A. The link toA is followed to its target, the
  // link to itself is reported as a loop, and a name of 300 bytes is over the 255 Linux allows.
  const OpenCase cases[] = {
      {{"d", "A", "B"}, HostError::kNone},     {{"d", "toA", "B"}, HostError::kNone},
      {{"d", "a", "B"}, HostError::kNotFound}, {{"d", "A", "file"}, HostError::kNotAFolder},
      {{"d", "loop"}, HostError::kLinkLoop},   {{"d", std::string(300, 'n')}, HostError::kBadName},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.names.back());
    std::unique_ptr<HostFolder> folder;
    std::vector<Text> own;
    EXPECT_EQ(p.host.OpenFolder(*p.rootFolder, c.names, folder, own), c.error);
    // A failed call must hand out no folder, so the pointer and the error always agree.
    EXPECT_EQ(folder != nullptr, c.error == HostError::kNone);
  }
}

TEST_F(LinuxDosFilesTest, AListingGivesEachEntryOnceWithItsTypeAndStartsAgain) {
  File("l/f.msg");
  File("l/.h");
  Dir("l/sub");
  Link("l/ln", "f.msg");
  Primitives p(root_);
  ASSERT_TRUE(p.ok);
  std::unique_ptr<HostFolder> l;
  std::vector<Text> own;
  ASSERT_EQ(p.host.OpenFolder(*p.rootFolder, {"l"}, l, own), HostError::kNone);
  // Both rounds open a listing on the same folder. The second must give all four entries again,
  // although the first has been read to its end.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<HostListing> listing;
    ASSERT_EQ(p.host.OpenListing(*l, listing), HostError::kNone);
    std::map<std::string, std::pair<HostType, bool>> seen;
    HostEntry entry;
    bool atEnd = false;
    // The loop ends on an error as well as at the end of the listing; the check of atEnd
    // afterwards tells the two apart.
    while (p.host.NextEntry(*listing, entry, atEnd) == HostError::kNone && !atEnd) {
      // emplace refuses a name that is already there, so an entry given twice fails here. The name
      // is copied into the map because entry is filled anew on the next turn.
      EXPECT_TRUE(
          seen.emplace(std::string(entry.name), std::pair(entry.type, entry.hidden)).second);
    }
    EXPECT_TRUE(atEnd);
    // Four are the entries made above, so "." and ".." must not be given.
    ASSERT_EQ(seen.size(), 4u);
    // A type the file system does not give is unknown, never a guess.
    EXPECT_NE(seen["f.msg"].first, HostType::kNotAFile);
    EXPECT_NE(seen["sub"].first, HostType::kFile);
    EXPECT_NE(seen["ln"].first, HostType::kFile);
    EXPECT_TRUE(seen[".h"].second);
    EXPECT_FALSE(seen["f.msg"].second);
  }
}

// What only a deletion would show, asked without deleting: the mount, the folder's rights, the
// file's own flags. Nothing is changed by asking.
TEST_F(LinuxDosFilesTest, CheckDeletionAsksWhatOnlyADeletionWouldShowAndChangesNothing) {
  File("a/plain.msg", "p");
  File("a/ice.msg", "i");
  Primitives p(root_);
  ASSERT_TRUE(p.ok);
  std::unique_ptr<HostFolder> a;
  std::vector<Text> own;
  ASSERT_EQ(p.host.OpenFolder(*p.rootFolder, {"a"}, a, own), HostError::kNone);
  std::string path;
  ASSERT_EQ(p.host.FolderPath(*a, path), HostError::kNone);
  EXPECT_EQ(path, P("a"));

  HostFacts facts;
  // An Inspect for lookup holds no file, so there is nothing whose deletion could be checked and
  // the answer is kUnknown. Only the Inspect for deletion below prepares the file.
  p.host.Inspect(*a, "plain.msg", nullptr, InspectFor::kLookup, facts);
  EXPECT_EQ(p.host.CheckDeletion(*a, true), HostDeletionCheck::kUnknown) << "nothing held";
  p.host.Inspect(*a, "plain.msg", nullptr, InspectFor::kDeletion, facts);
  EXPECT_EQ(p.host.CheckDeletion(*a, true), HostDeletionCheck::kAllowed);
  EXPECT_EQ(p.host.CheckDeletion(*a, false), HostDeletionCheck::kAllowed);
  EXPECT_TRUE(Exists("a/plain.msg"));

  // The immutable flag, where the file system keeps it and the user may set it.
  {
    // The descriptor is opened before the flag is set and used again to clear it. Where the flag
    // cannot be set, this block checks nothing and the test goes on.
    const int fd = ::open(P("a/ice.msg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
      flags |= FS_IMMUTABLE_FL;
      set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (set) {
      p.host.Inspect(*a, "ice.msg", nullptr, InspectFor::kDeletion, facts);
      EXPECT_EQ(p.host.CheckDeletion(*a, true), HostDeletionCheck::kImmutable);
      EXPECT_NE(p.host.DeleteInspected(), HostError::kNone);
      // Without this the file could not be removed and TearDown would leave the scratch folder
      // behind.
      flags &= ~FS_IMMUTABLE_FL;
      EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    }
    ::close(fd);
  }

  // A folder the user may not write (root may).
  if (::geteuid() != 0) {
    Mode("a", 0555);
    // The host decides by the folder's rights whether an entry may be removed; the file's own mode
    // plays no part. The answer is therefore the same with the folder alone and with the file
    // inspected.
    EXPECT_EQ(p.host.CheckDeletion(*a, false), HostDeletionCheck::kFolderNotWritable);
    p.host.Inspect(*a, "plain.msg", nullptr, InspectFor::kDeletion, facts);
    EXPECT_EQ(p.host.CheckDeletion(*a, true), HostDeletionCheck::kFolderNotWritable);
    // The right to write comes back so that the files in the folder can be removed at the end.
    Mode("a", 0755);
  }

  // A read-only mount refuses everyone.
  if (::geteuid() == 0) {
    Dir("ro");
    if (::mount("tovrin-test", P("ro").c_str(), "tmpfs", 0, "size=1m") == 0) {
      mounts_.push_back(P("ro"));
      File("ro/x.msg", "x");
      ASSERT_EQ(::mount(nullptr, P("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
      std::unique_ptr<HostFolder> ro;
      // Opened after the mount, so that it is the mounted file system. A folder opened before
      // would still be the empty directory underneath, which is writable.
      ASSERT_EQ(p.host.OpenFolder(*p.rootFolder, {"ro"}, ro, own), HostError::kNone);
      p.host.Inspect(*ro, "x.msg", nullptr, InspectFor::kDeletion, facts);
      EXPECT_EQ(p.host.CheckDeletion(*ro, true), HostDeletionCheck::kReadOnlyFileSystem);
      EXPECT_EQ(p.host.CheckDeletion(*ro, false), HostDeletionCheck::kReadOnlyFileSystem);
      EXPECT_TRUE(Exists("ro/x.msg"));
    }
  }
}

}  // namespace
}  // namespace tovrin
