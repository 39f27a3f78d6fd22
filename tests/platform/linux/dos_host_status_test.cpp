// The Linux host's status of an entry and its listings: the immutable and append-only flags from
// statx where it reports them and from the file itself where it does not, and a listing started
// again from what it already read.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_host.h"
#include "platform/linux/dos_host.h"
#include "support/host_test_support.h"

namespace tovrin {
namespace {

class LinuxHostStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tovrin-status-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = std::filesystem::canonical(pattern).string();
    std::array<HostDrive, 26> drives;
    std::string why;
    ASSERT_TRUE(host_.ReadDrives(drives, why)) << why;
    ASSERT_EQ(host_.OpenRoot('D', rootFolder_), HostError::kNone);
  }
  void TearDown() override {
    for (const std::string& path : flagged_) SetFlags(path, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string P(const std::string& relative) const { return root_ + "/" + relative; }
  void File(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(P(relative)).parent_path());
    std::ofstream(P(relative), std::ios::binary) << "x";
  }
  std::unique_ptr<HostFolder> Open(const std::string& name) {
    std::unique_ptr<HostFolder> folder;
    std::vector<Text> own;
    EXPECT_EQ(host_.OpenFolder(*rootFolder_, {name}, folder, own), HostError::kNone);
    return folder;
  }
  // Sets the file's FS_IOC_SETFLAGS flags; false where the file system or the user cannot.
  bool SetFlags(const std::string& path, int wanted) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = (flags & ~(FS_IMMUTABLE_FL | FS_APPEND_FL)) | wanted;
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (ok && wanted != 0) flagged_.push_back(path);
    return ok;
  }
  // True when statx reports the immutable and append-only flags of the temporary folder's files.
  bool FlagsReported() const {
    struct ::statx status {};
    constexpr std::uint64_t kBoth = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return ::statx(AT_FDCWD, root_.c_str(), 0, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes_mask & kBoth) == kBoth;
  }
  // Every name a listing gives from where it stands to its end.
  std::vector<std::string> Rest(HostListing& listing) {
    std::vector<std::string> names;
    HostEntry entry;
    bool atEnd = false;
    while (host_.NextEntry(listing, entry, atEnd) == HostError::kNone && !atEnd) {
      names.emplace_back(entry.name);
    }
    EXPECT_TRUE(atEnd);
    return names;
  }

  std::string root_;
  LinuxDosHost host_{[this](const std::string& name) -> std::optional<std::string> {
    if (name == "TOVRIN_DRIVE_D") return root_;
    return std::nullopt;
  }};
  std::unique_ptr<HostFolder> rootFolder_;
  std::vector<std::string> flagged_;
};

// The deletion check reads the immutable and append-only flags from the status Inspect took,
// where statx reports them; where it does not report them, or is missing or refused, from the
// file itself; and a statx that is missing or refused is not asked again.
TEST_F(LinuxHostStatusTest, TheFlagsComeFromTheStatusOrElseFromTheFile) {
  enum class Status { kReal, kReportsImmutable, kReportsAppend, kNoFlags, kMissing, kRefused };
  struct FlagCase {
    const char* what;
    Status status;
    std::optional<int> fileFlags;  // what the file's flags say; nothing: the read fails
    int fileFlagsError;            // with this error
    HostDeletionCheck check;
    bool fileAsked;
  };
  const FlagCase cases[] = {
      {"statx tells no flag", Status::kReal, 0, 0, HostDeletionCheck::kAllowed, false},
      {"statx tells immutable", Status::kReportsImmutable, 0, 0, HostDeletionCheck::kImmutable,
       false},
      {"statx tells append-only", Status::kReportsAppend, 0, 0, HostDeletionCheck::kAppendOnly,
       false},
      {"statx does not report the flags; the file says none", Status::kNoFlags, 0, 0,
       HostDeletionCheck::kAllowed, true},
      {"statx does not report the flags; the file says append-only", Status::kNoFlags, FS_APPEND_FL,
       0, HostDeletionCheck::kAppendOnly, true},
      {"statx does not report the flags; the file system has none", Status::kNoFlags, std::nullopt,
       ENOTTY, HostDeletionCheck::kAllowed, true},
      {"statx does not report the flags; the file cannot say", Status::kNoFlags, std::nullopt, EIO,
       HostDeletionCheck::kUnknown, true},
      {"statx is missing; the file says immutable", Status::kMissing, FS_IMMUTABLE_FL, 0,
       HostDeletionCheck::kImmutable, true},
      {"statx is refused by a filter; the file says none", Status::kRefused, 0, 0,
       HostDeletionCheck::kAllowed, true},
      {"statx is refused by a filter; the file says immutable", Status::kRefused, FS_IMMUTABLE_FL,
       0, HostDeletionCheck::kImmutable, true},
  };
  const std::map<Status, int> refusals = {{Status::kMissing, ENOSYS}, {Status::kRefused, EPERM}};
  int n = 0;
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    LinuxDosHost host([this](const std::string& name) -> std::optional<std::string> {
      if (name == "TOVRIN_DRIVE_D") return root_;
      return std::nullopt;
    });
    std::array<HostDrive, 26> drives;
    std::string why;
    ASSERT_TRUE(host.ReadDrives(drives, why));
    const std::string area = "flags" + std::to_string(++n);
    File(area + "/a.msg");
    File(area + "/b.msg");
    int statusAsked = 0;
    int fileAsked = 0;
    host.probe.status = [&](int directory, const char* name, int flags, unsigned mask,
                            struct ::statx& status) {
      ++statusAsked;
      if (const auto refusal = refusals.find(c.status); refusal != refusals.end()) {
        errno = refusal->second;
        return -1;
      }
      const int result = ::statx(directory, name, flags, mask, &status);
      if (c.status == Status::kReportsImmutable || c.status == Status::kReportsAppend) {
        status.stx_attributes_mask |= STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
        status.stx_attributes |=
            c.status == Status::kReportsImmutable ? STATX_ATTR_IMMUTABLE : STATX_ATTR_APPEND;
      } else if (c.status == Status::kNoFlags) {
        status.stx_attributes_mask &= ~static_cast<std::uint64_t>(STATX_ATTR_IMMUTABLE);
      }
      return result;
    };
    host.probe.fileFlags = [&](int, int& flags) {
      ++fileAsked;
      if (!c.fileFlags) {
        errno = c.fileFlagsError;
        return -1;
      }
      flags = *c.fileFlags;
      return 0;
    };
    std::unique_ptr<HostFolder> root;
    ASSERT_EQ(host.OpenRoot('D', root), HostError::kNone);
    std::unique_ptr<HostFolder> folder;
    std::vector<Text> own;
    ASSERT_EQ(host.OpenFolder(*root, {area}, folder, own), HostError::kNone);

    HostFacts facts;
    host.Inspect(*folder, "a.msg", nullptr, InspectFor::kDeletion, facts);
    ASSERT_EQ(facts.what, HostFacts::What::kFile);
    EXPECT_EQ(facts.size, 1u);
    std::unique_ptr<HostFile> file;
    ASSERT_EQ(host.OpenFileForReading(*folder, "a.msg", file), HostError::kNone);
    HostIdentity identity;
    ASSERT_EQ(host.FileIdentity(*file, identity), HostError::kNone);
    EXPECT_EQ(facts.identity, identity) << "the status names the file as its descriptor does";
    EXPECT_EQ(host.CheckDeletion(*folder, true), c.check);
    // Where the file system itself reports no flags, the file is asked in every case.
    EXPECT_EQ(fileAsked > 0, c.fileAsked || (c.status == Status::kReal && !FlagsReported()));

    // The next file: a statx that failed once for want of the call is not asked again.
    const int asked = statusAsked;
    host.Inspect(*folder, "b.msg", nullptr, InspectFor::kDeletion, facts);
    EXPECT_EQ(facts.what, HostFacts::What::kFile);
    EXPECT_EQ(statusAsked, refusals.count(c.status) != 0 ? asked : asked + 1);
    EXPECT_EQ(host.CheckDeletion(*folder, true), c.check);
    EXPECT_TRUE(std::filesystem::exists(P(area + "/a.msg")));
  }
}

// The real flags, where the file system keeps them and the user may set them (root): told by
// statx alone where it reports them, else by the file.
TEST_F(LinuxHostStatusTest, RealImmutableAndAppendOnlyFilesAreToldAsSuch) {
  File("real/ice.msg");
  File("real/log.msg");
  File("real/plain.msg");
  if (!SetFlags(P("real/ice.msg"), FS_IMMUTABLE_FL) || !SetFlags(P("real/log.msg"), FS_APPEND_FL)) {
    GTEST_SKIP() << "cannot set a file's flags here: " << std::strerror(errno);
  }
  const bool reported = FlagsReported();
  int fileAsked = 0;
  const auto fileFlags = host_.probe.fileFlags;
  host_.probe.fileFlags = [&](int file, int& flags) {
    ++fileAsked;
    return fileFlags(file, flags);
  };
  std::unique_ptr<HostFolder> folder = Open("real");
  for (const auto& [name, check] : std::vector<std::pair<std::string, HostDeletionCheck>>{
           {"ice.msg", HostDeletionCheck::kImmutable},
           {"log.msg", HostDeletionCheck::kAppendOnly},
           {"plain.msg", HostDeletionCheck::kAllowed}}) {
    SCOPED_TRACE(name);
    HostFacts facts;
    host_.Inspect(*folder, name, nullptr, InspectFor::kDeletion, facts);
    EXPECT_EQ(host_.CheckDeletion(*folder, true), check);
  }
  EXPECT_EQ(fileAsked, reported ? 0 : 3);
}

// A listing started again gives every entry once more from the first, whether it had read part
// of its first block, all of it, or more blocks than one; and a listing that was never made is
// started new.
TEST_F(LinuxHostStatusTest, ARestartedListingGivesEveryEntryAgainFromTheFirst) {
  struct RestartCase {
    const char* what;
    int entries;
    int readBefore;  // entries read before the restart; -1: to the end
  };
  const RestartCase cases[] = {
      {"one entry read of a few", 5, 1},          {"a few, all read", 5, -1},
      {"one entry read of many blocks", 3000, 1}, {"past the first block of many", 3000, 1500},
      {"many blocks, all read", 3000, -1},        {"an empty folder", 0, -1},
  };
  int n = 0;
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string area = "listing" + std::to_string(++n);
    std::filesystem::create_directories(P(area));
    std::vector<std::string> all;
    for (int i = 0; i < c.entries; ++i) {
      // Long names, so that many entries take several blocks of the host's buffer.
      all.push_back(std::to_string(i) + std::string(40, 'n') + ".msg");
      std::ofstream(P(area + "/" + all.back()));
    }
    std::sort(all.begin(), all.end());
    std::unique_ptr<HostFolder> folder = Open(area);
    std::unique_ptr<HostListing> listing;
    ASSERT_EQ(host_.OpenListing(*folder, listing), HostError::kNone);
    std::vector<std::string> before;
    HostEntry entry;
    bool atEnd = false;
    while ((c.readBefore < 0 || static_cast<int>(before.size()) < c.readBefore) &&
           host_.NextEntry(*listing, entry, atEnd) == HostError::kNone && !atEnd) {
      before.emplace_back(entry.name);
    }
    ASSERT_EQ(host_.RestartListing(*folder, listing), HostError::kNone);
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> again = Rest(*listing);
    ASSERT_GE(again.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), again.begin()))
        << "the same entries first, in the same order";
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, all);
  }
  std::unique_ptr<HostFolder> folder = Open("listing1");
  std::unique_ptr<HostListing> none;
  ASSERT_EQ(host_.RestartListing(*folder, none), HostError::kNone);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(Rest(*none).size(), 5u);
}

// The deletion after a search goes on from the search's listing only in the folder searched:
// after a change of directory it lists the folder it is in.
TEST_F(LinuxHostStatusTest, TheDeletionAfterASearchListsTheFolderItIsIn) {
  File("A/a.msg");
  File("A/keep.txt");
  File("B/b.msg");
  for (int i = 0; i < 3000; ++i) File("C/" + std::to_string(i) + std::string(40, 'c') + ".msg");
  File("C/keep.txt");
  LinuxDosFiles files(Lookup({{"TOVRIN_DRIVE_D", root_}}), root_);
  files.Start();
  files.ChangeDirectory("D:\\A");
  EXPECT_EQ(files.FirstMatchingFile("*.MSG"), "a.msg");
  files.ChangeDirectory("D:\\B");
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(P("A/a.msg")));
  EXPECT_FALSE(std::filesystem::exists(P("B/b.msg")));

  // In the folder searched, every match goes, across all of the listing's blocks.
  files.ChangeDirectory("D:\\C");
  EXPECT_FALSE(files.FirstMatchingFile("*.MSG").empty());
  EXPECT_EQ(CodeOf([&] { files.DeleteMatchingFiles("*.MSG"); }), std::nullopt);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(P("C")))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace tovrin
