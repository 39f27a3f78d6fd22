// The preview over the Linux host against the run after it, on a real tree: folders and files
// marked append-only or immutable (as root), and entries that match *.MSG and are no file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/recording_speaker.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "platform/linux/dos_host.h"
#include "support/host_test_support.h"
#include "support/line_console.h"

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Sets or clears flag (FS_APPEND_FL, FS_IMMUTABLE_FL) on a file or folder. False when the file
// system or the user cannot.
bool SetFlag(const fs::path& path, int flag, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | flag) : (flags & ~flag);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// What the preview showed and what the run then did.
struct Night {
  std::vector<std::string> preview;
  int previewStatus = -1;
  std::vector<std::string> run;
  int runStatus = -1;
  // The counts at the end of each one's log.
  std::string previewCounts;
  std::string runCounts;
};

class LinuxPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovrin-preview-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "bbs");
    fs::create_directories(root_ / "m");
  }
  void TearDown() override {
    for (const auto& [path, flag] : flagged_) SetFlag(path, flag, false);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Write(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  bool Flag(const fs::path& relative, int flag) {
    if (!SetFlag(root_ / relative, flag, true)) return false;
    flagged_.emplace_back(root_ / relative, flag);
    return true;
  }
  bool Exists(const fs::path& relative) const {
    return fs::symlink_status(root_ / relative).type() != fs::file_type::not_found;
  }

  // The preview of the list, then the run, each over the host's files of its own. Drives M and
  // N are the same folder.
  Night PreviewThenRun(const std::string& list) {
    Write("bbs/TOVRIN.BBS", list);
    const Env env{{"TOVRIN_DRIVE_C", root_.string()},
                  {"TOVRIN_DRIVE_M", (root_ / "m").string()},
                  {"TOVRIN_DRIVE_N", (root_ / "m").string()}};
    Night night;
    for (const bool preview : {true, false}) {
      LinuxDosFiles files(Lookup(env), (root_ / "bbs").string());
      LoggedConsole console;
      FakeKeyboard keyboard;
      ManualClock clock;
      RecordingSpeaker speaker;
      Services sys{console, keyboard, clock, speaker, files};
      Program program{sys};
      if (preview) {
        night.previewStatus = RunPreview(program);
        night.preview = console.lines;
        night.previewCounts = CountsOf(console.logged);
      } else {
        program.exitStatusWanted = true;
        night.runStatus = RunProgram(program, {});
        night.run = console.lines;
        night.runCounts = CountsOf(console.logged);
      }
    }
    return night;
  }

  // The lines the preview showed for the files of a folder, in order.
  static std::vector<std::string> FileLines(const Night& night) {
    std::vector<std::string> lines;
    for (const std::string& line : night.preview) {
      if (line.starts_with("  ") && !line.starts_with("  folder: ") &&
          !line.starts_with("  reason: ")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  fs::path root_;
  std::vector<std::pair<fs::path, int>> flagged_;
};

TEST_F(LinuxPreviewTest, AnAppendOnlyOrImmutableFolderStopsAtItsFirstFileAsTheRunDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may set the flags";
  Write("m/app/1.MSG", "1");
  Write("m/ice/1.MSG", "1");
  if (!Flag("m/app", FS_APPEND_FL) || !Flag("m/ice", FS_IMMUTABLE_FL)) {
    GTEST_SKIP() << "the file system keeps no such flags";
  }
  const Night night = PreviewThenRun("M:\\APP\r\nM:\\ICE\r\n");
  EXPECT_EQ(FileLines(night),
            (std::vector<std::string>{
                "  1.MSG: kept: the folder is append-only; the deletion would stop here",
                "  1.MSG: kept: the folder is immutable; the deletion would stop here"}));
  EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
  EXPECT_EQ(night.previewStatus, 1);
  EXPECT_EQ(night.runStatus, 1);
  EXPECT_TRUE(Exists("m/app/1.MSG"));
  EXPECT_TRUE(Exists("m/ice/1.MSG"));
}

TEST_F(LinuxPreviewTest, AnAppendOnlyFileIsCalledSoAndStopsTheDeletionAsTheRunDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may set the flags";
  Write("m/area/A.MSG", "a");
  Write("m/area/Z.MSG", "z");
  if (!Flag("m/area/A.MSG", FS_APPEND_FL)) GTEST_SKIP() << "the file system keeps no such flag";
  const Night night = PreviewThenRun("M:\\AREA\r\n");
  const std::vector<std::string> lines = FileLines(night);
  ASSERT_FALSE(lines.empty());
  // The directory's own order decides which comes first.
  EXPECT_TRUE(lines[0] == "  A.MSG: kept: append-only; the deletion would stop here" ||
              (lines[0] == "  Z.MSG: would be deleted" && lines.size() == 2 &&
               lines[1] == "  A.MSG: kept: append-only; the deletion would stop here"))
      << lines[0];
  EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
  EXPECT_EQ(night.previewStatus, 1);
  EXPECT_EQ(night.runStatus, 1);
  EXPECT_TRUE(Exists("m/area/A.MSG"));
}

TEST_F(LinuxPreviewTest, MatchesThatAreNoFileAreNamedAsPassedOverAndLeftAsTheRunLeavesThem) {
  Write("m/area/1.MSG", "1");
  Write("m/elsewhere/2.MSG", "2");
  fs::create_symlink(root_ / "m/elsewhere/2.MSG", root_ / "m/area/9999.msg");
  ASSERT_EQ(::mkfifo((root_ / "m/area/PIPE.MSG").c_str(), 0600), 0) << std::strerror(errno);
  fs::create_directories(root_ / "m/area/SUB.MSG");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root_ / "m/area/SOCK.MSG").string();
  const bool bound = socketPath.size() < sizeof address.sun_path &&
                     (std::strcpy(address.sun_path, socketPath.c_str()),
                      ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  ::close(sock);
  // Listed twice: the second time the run finds none, and so does the preview.
  const Night night = PreviewThenRun("M:\\AREA\r\nM:\\AREA\r\n");
  std::vector<std::string> lines = FileLines(night);
  std::vector<std::string> expected = {
      "  1.MSG: would be deleted", "  9999.msg: passed over, a link",
      "  PIPE.MSG: passed over, a FIFO", "  SUB.MSG: passed over, a folder"};
  if (bound) expected.push_back("  SOCK.MSG: passed over, a socket");
  // Each visit names them all, in the directory's own order; the second passes over 1.MSG.
  std::vector<std::string> second(expected.begin() + 1, expected.end());
  std::sort(expected.begin(), expected.end());
  std::sort(second.begin(), second.end());
  ASSERT_EQ(lines.size(), expected.size() + second.size());
  std::vector<std::string> first(lines.begin(), lines.begin() + expected.size());
  std::vector<std::string> again(lines.begin() + expected.size(), lines.end());
  std::sort(first.begin(), first.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(first, expected);
  EXPECT_EQ(again, second);
  EXPECT_EQ(RunTexts(night.preview),
            (std::vector<std::string>{"Kropping *.MSG files in M:\\AREA",
                                      "No *.MSG files to Krop in M:\\AREA"}));
  EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
  EXPECT_EQ(night.previewStatus, 0);
  EXPECT_EQ(night.runStatus, 0);
  EXPECT_FALSE(Exists("m/area/1.MSG"));
  for (const char* kept :
       {"m/area/9999.msg", "m/area/PIPE.MSG", "m/area/SUB.MSG", "m/elsewhere/2.MSG"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
}

// The same folder by another drive and another case is the same folder: what the first line
// would delete is gone for the second.
TEST_F(LinuxPreviewTest, AFolderReachedAgainByAnotherDriveHoldsNothingTheFirstLineDeleted) {
  Write("m/area/1.MSG", "1");
  Write("m/area/2.msg", "2");
  const Night night = PreviewThenRun("M:\\AREA\r\nn:\\area\r\n");
  EXPECT_EQ(RunTexts(night.preview),
            (std::vector<std::string>{"Kropping *.MSG files in M:\\AREA",
                                      "No *.MSG files to Krop in n:\\area"}));
  EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
  std::vector<std::string> lines = FileLines(night);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"  1.MSG: would be deleted", "  2.msg: would be deleted"}));
  EXPECT_EQ(night.previewStatus, night.runStatus);
}

// Random trees and lists on disk: the preview shows each line as the run then shows it, with
// the same deletions and status, with folders listed again, case twins, links, FIFOs, read-only
// and hidden files, and (as root) append-only files and folders.
TEST_F(LinuxPreviewTest, OverRandomTreesEveryLineShowsWhatTheRunThenDoes) {
  const bool root = ::geteuid() == 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) {
      return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto& [path, flag] : flagged_) SetFlag(path, flag, false);
    flagged_.clear();
    fs::remove_all(root_ / "m");
    const std::vector<std::string> folders = {"m/A", "m/B", "m/X"};
    for (const std::string& folder : folders) fs::create_directories(root_ / folder);
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
      for (const char* name : {"1.MSG", "2.msg", "b.MSG", "B.msg", ".H.MSG", "NOTE.TXT"}) {
        if (!chance(45)) continue;
        Write(folder + "/" + name, name);
        files.push_back(folder + "/" + name);
        if (chance(12)) fs::permissions(root_ / folder / name, fs::perms::owner_read);
        if (root && chance(8)) Flag(folder + "/" + name, FS_APPEND_FL);
      }
    }
    if (chance(60)) {
      Write("m/X/A.MSG", "file");
      fs::create_directories(root_ / "m/X/a.msg");
      Write("m/X/a.msg/1.MSG", "1");
    }
    if (chance(40)) fs::create_symlink(root_ / "m/B", root_ / "m/A/LINK.MSG");
    if (chance(30)) ::mkfifo((root_ / "m/B/PIPE.MSG").c_str(), 0600);
    if (root && chance(15)) Flag("m/B", FS_APPEND_FL);
    static constexpr const char* kLines[] = {
        "M:\\A",        "m:\\a",        "N:\\A",    "M:\\B",        "M:\\X",
        "M:\\X\\A.msg", "M:\\X\\a.msg", "M:\\GONE", "M:\\A\\1.MSG", "M:\\A\\LINK.MSG"};
    std::string list;
    const int lines = std::uniform_int_distribution<int>(1, 6)(random);
    for (int i = 0; i < lines; ++i) {
      list += std::string(kLines[std::uniform_int_distribution<std::size_t>(
                  0, std::size(kLines) - 1)(random)]) +
              "\r\n";
    }
    SCOPED_TRACE(list);
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "m")) {
      if (fs::symlink_status(entry.path()).type() == fs::file_type::regular) {
        before.push_back(entry.path());
      }
    }
    const Night night = PreviewThenRun(list);
    EXPECT_EQ(RunTexts(night.preview), RunTexts(night.run));
    EXPECT_EQ(night.previewStatus, night.runStatus);
    EXPECT_EQ(night.previewCounts, InTheConditional(night.runCounts));
    std::set<std::string> said;
    std::string folder;
    for (const std::string& line : night.preview) {
      // The folder as the host writes it, a link on the way resolved as the run resolves it.
      if (line.starts_with("  folder: ")) folder = fs::weakly_canonical(line.substr(10)).string();
      for (const std::string verdict :
           {": would be deleted", ": would be deleted unless the host refuses"}) {
        if (line.starts_with("  ") && line.ends_with(verdict)) {
          said.insert(folder + "/" + line.substr(2, line.size() - 2 - verdict.size()));
        }
      }
    }
    std::set<std::string> gone;
    for (const fs::path& path : before) {
      if (!fs::exists(fs::symlink_status(path))) gone.insert(path.string());
    }
    EXPECT_EQ(said, gone);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tovrin
