// What the Linux host answers where a file must be kept, or a deletion cannot be foreseen: the
// real probes of the file system, a FIFO named as the list, long attribute records, a file gone
// before its deletion, a listing that fails, and what a preview may say to an ordinary user.

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doubles/forwarding_dos_host.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_host.h"
#include "platform/dos/portable_dos_files.h"
#include "platform/failure.h"
#include "platform/linux/dos_host.h"
#include "support/host_test_support.h"
#include "support/linux_child_process.h"

namespace tovrin {
namespace {

// What a preview was told of each file a deletion met.
struct Told : DeletionWitness {
  void Met(const Text& name, FileVerdict verdict) override { verdicts[name] = verdict; }
  void Entered(const Text&) override {}
  void ListMissing(bool) override {}
  std::map<Text, FileVerdict> verdicts;
};

class LinuxRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovrin-refusal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = std::filesystem::canonical(pattern).string();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string P(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  void File(const std::string& relative, const std::string& contents = "") {
    std::filesystem::create_directories(std::filesystem::path(P(relative)).parent_path());
    std::ofstream out(P(relative), std::ios::binary);
    out << contents;
  }
  bool Exists(const std::string& relative) const {
    struct stat status;
    return ::lstat(P(relative).c_str(), &status) == 0;
  }
  // Drive D is the temporary folder, and the run starts in cwd below it.
  std::unique_ptr<LinuxDosFiles> OnD(const std::string& cwd) {
    auto files = std::make_unique<LinuxDosFiles>(Lookup({{"TOVRIN_DRIVE_D", root_}}), P(cwd));
    files->Start();
    return files;
  }

  std::string root_;
};

// --- The real probes, on the test's own folder ---

TEST_F(LinuxRefusalTest, TheRealProbesAnswerAsTheFileSystemOfTheTestsFolderDoes) {
  File("a.msg", "a");
  LinuxDosHost host(Lookup({}));
  const int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  struct statfs expected;
  ASSERT_EQ(::fstatfs(folder, &expected), 0);
  EXPECT_EQ(host.probe.fileSystemType(folder), static_cast<long long>(expected.f_type));
  ::close(folder);
  EXPECT_EQ(host.probe.fileSystemType(-1), -1);

  // The FAT call: a file system other than FAT has no such call.
  if (expected.f_type == 0x4d44) GTEST_SKIP() << "the test's folder is on FAT";
  const int file = ::open(P("a.msg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  std::uint32_t bits = 0;
  errno = 0;
  EXPECT_EQ(host.probe.fatAttributes(file, bits), -1);
  EXPECT_EQ(errno, ENOTTY);
  ::close(file);
}

// --- The list file ---

TEST_F(LinuxRefusalTest, AFifoNamedAsTheListIsNeverOpened) {
  ASSERT_EQ(::mkdir(P("bbs").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(P("bbs/TOVRIN.BBS").c_str(), 0644), 0);
  // Every opening of the FIFO, by anyone, is told here as it happens: an opening would release
  // a writer waiting on it.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, P("bbs/TOVRIN.BBS").c_str(), IN_OPEN), 0);
  std::unique_ptr<LinuxDosFiles> files = OnD("bbs");
  EXPECT_EQ(CodeOf([&] { files->OpenOrCreateFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { files->OpenTextFile("TOVRIN.BBS"); }), FailureCode::kAccessDenied);
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
  EXPECT_EQ(errno, EAGAIN);
  ::close(watch);
}

// --- Attributes ---

TEST_F(LinuxRefusalTest, ALongAttributeRecordIsReadWhole) {
  // "0x" and the hidden bit behind 300 zeros: read in part, it would say no attribute at all.
  File("area/long.msg", "kept");
  const std::string record = "0x" + std::string(300, '0') + "2";
  if (::setxattr(P("area/long.msg").c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) !=
      0) {
    GTEST_SKIP() << "the test's folder keeps no user attributes: " << std::strerror(errno);
  }
  std::unique_ptr<LinuxDosFiles> files = OnD("area");
  EXPECT_EQ(files->FirstMatchingFile("*.MSG"), "");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kFileNotFound);
  EXPECT_TRUE(Exists("area/long.msg"));
}

// --- A file gone, a listing that fails ---

// Another program removes the file between its inspection and its deletion.
class RemovedMeanwhile : public ForwardingDosHost {
 public:
  RemovedMeanwhile(DosHost& to, std::string path) : ForwardingDosHost(to), path_(std::move(path)) {}
  HostError DeleteInspected() override {
    if (!removed_) {
      removed_ = true;
      ::unlink(path_.c_str());
    }
    return ForwardingDosHost::DeleteInspected();
  }

 private:
  std::string path_;
  bool removed_ = false;
};

TEST_F(LinuxRefusalTest, AFileRemovedBeforeItsDeletionIsAsGoodAsDeletedAndTheFolderGoesOn) {
  File("area/a.msg");
  File("area/b.msg");
  File("area/c.msg");
  LinuxDosHost linux(Lookup({{"TOVRIN_DRIVE_D", root_}}), P("area"));
  // Whichever the listing gives first is removed by the other program.
  std::string first;
  for (const auto& entry : std::filesystem::directory_iterator(P("area"))) {
    first = entry.path().string();
    break;
  }
  RemovedMeanwhile host(linux, first);
  PortableDosFiles files(host);
  files.Start();
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_FALSE(Exists("area/a.msg"));
  EXPECT_FALSE(Exists("area/b.msg"));
  EXPECT_FALSE(Exists("area/c.msg"));
}

// The device fails while the folder's entries are read (EIO from getdents).
class ListingFails : public ForwardingDosHost {
 public:
  using ForwardingDosHost::ForwardingDosHost;
  HostError NextEntry(HostListing&, HostEntry&, bool&) override { return HostError::kIo; }
};

TEST_F(LinuxRefusalTest, AFolderWhoseEntriesCannotBeReadIsNeverShownWithoutMessageFiles) {
  File("area/a.msg");
  LinuxDosHost linux(Lookup({{"TOVRIN_DRIVE_D", root_}}), P("area"));
  ListingFails host(linux);
  PortableDosFiles files(host);
  files.Start();
  EXPECT_NE(CodeOf([&] { files.FirstMatchingFile("*.MSG"); }), std::nullopt);
  EXPECT_NE(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_TRUE(Exists("area/a.msg"));
}

// --- What a preview may say ---

// What a preview over the Linux host says of the one message of folder, and whether the
// preview's deletion stopped there, as "verdict stopped".
std::string Previewed(const std::string& root, const std::string& folder) {
  LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root}}), root + "/" + folder);
  files.Start();
  Told told;
  files.Preview(told);
  const bool stopped = CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }).has_value();
  if (told.verdicts.size() != 1) return "told of " + std::to_string(told.verdicts.size());
  return std::to_string(static_cast<int>(told.verdicts.begin()->second)) +
         (stopped ? " stopped" : " went on");
}

std::string Expect(FileVerdict verdict, bool stopped) {
  return std::to_string(static_cast<int>(verdict)) + (stopped ? " stopped" : " went on");
}

TEST_F(LinuxRefusalTest, APreviewForAnOrdinaryUserTellsWhatTheDeletionWouldMeet) {
  if (::geteuid() != 0) GTEST_SKIP() << "root makes the files an ordinary user meets";
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  // Root's file in a sticky folder anyone may write: whether nobody may delete it depends on
  // who owns what, and rules of the kernel (protected_regular, ACLs) the host cannot all ask.
  File("sticky/root.msg", "root's");
  ASSERT_EQ(::chmod(P("sticky").c_str(), 01777), 0);
  // A folder only root may write.
  File("locked/root.msg", "root's");
  ASSERT_EQ(::chmod(P("locked").c_str(), 0755), 0);
  // nobody's own file in a folder nobody may write.
  File("own/mine.msg", "mine");
  ASSERT_EQ(::chown(P("own").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(P("own/mine.msg").c_str(), 65534, 65534), 0);

  const std::string root = root_;
  const std::string seen = AsNobody([root] {
    return Previewed(root, "sticky") + "|" + Previewed(root, "locked") + "|" +
           Previewed(root, "own");
  });
  if (seen.rfind("cannot: ", 0) == 0) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, Expect(FileVerdict::kDeletedUnlessRefused, false) + "|" +
                      Expect(FileVerdict::kFolderNotWritable, true) + "|" +
                      Expect(FileVerdict::kDeleted, false));
  EXPECT_TRUE(Exists("sticky/root.msg"));
  EXPECT_TRUE(Exists("locked/root.msg"));
  EXPECT_TRUE(Exists("own/mine.msg"));
}

TEST_F(LinuxRefusalTest, APreviewOfAnAppendOnlyFileTellsItKeptAndStops) {
  File("area/log.msg", "appended");
  const int fd = ::open(P("area/log.msg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    flags |= FS_APPEND_FL;
    set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!set) {
    ::close(fd);
    GTEST_SKIP() << "cannot mark a file append-only here (it needs root): " << std::strerror(errno);
  }
  EXPECT_EQ(Previewed(root_, "area"), Expect(FileVerdict::kAppendOnly, true));
  // The run is refused there too.
  std::unique_ptr<LinuxDosFiles> files = OnD("area");
  EXPECT_EQ(CodeOf([&] { files->DeleteMatchingFiles("*.MSG"); }), FailureCode::kAccessDenied);
  EXPECT_TRUE(Exists("area/log.msg"));
  flags &= ~FS_APPEND_FL;
  EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  ::close(fd);
}

}  // namespace
}  // namespace tovrin
