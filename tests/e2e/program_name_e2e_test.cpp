// The program's own name is no part of its command tail: installed under a name holding the
// letter S, it stays silent unless S is given after the name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_run.h"
#include "support/speaker_events.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramNameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovrin-name.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "BBS");
    fs::create_symlink(fs::absolute(TOVRIN_BINARY), root_ / "tovrins");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs the program by its other name over a list with one directory of messages; gives the
  // speaker's tone values, and whether the messages were deleted.
  std::vector<int> Tones(const std::vector<std::string>& args) {
    fs::create_directories(root_ / "c" / "MAIL");
    std::ofstream(root_ / "c" / "MAIL" / "1.MSG") << "x";
    std::ofstream(root_ / "c" / "BBS" / "TOVRIN.BBS", std::ios::binary) << "C:\\MAIL\r\n";
    // The test listens on a FIFO, as on the speaker's device.
    const fs::path device = root_ / "spkr";
    fs::remove(device);
    EXPECT_EQ(mkfifo(device.c_str(), 0600), 0);
    const int listener = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(listener, 0);
    RunOptions options;
    options.args = args;
    options.workDir = (root_ / "c" / "BBS").string();
    options.env = {{"TOVRIN_DRIVE_C", (root_ / "c").string()},
                   {"TOVRIN_SPEAKER", "pcspkr"},
                   {"TOVRIN_PCSPKR_DEVICE", device.string()}};
    const RunResult run = RunPiped((root_ / "tovrins").string(), options);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_FALSE(fs::exists(root_ / "c" / "MAIL" / "1.MSG"));
    std::string heard;
    char buffer[4096];
    ssize_t n;
    while ((n = read(listener, buffer, sizeof buffer)) > 0) heard.append(buffer, n);
    close(listener);
    std::vector<int> tones;
    for (int value : ToneValues(heard)) {
      if (value != 0) tones.push_back(value);
    }
    return tones;
  }

  fs::path root_;
};

TEST_F(ProgramNameRun, NameWithTheLetterSIsNoSwitch) {
  EXPECT_TRUE(Tones({"/q"}).empty());
  EXPECT_EQ(Tones({"/s"}).size(), 1u);  // the same run with the switch does sound
}

}  // namespace
}  // namespace tovrin::e2e
