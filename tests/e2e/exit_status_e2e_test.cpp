// The real program's exit status, with and without TOVRIN_EXIT_STATUS: how a night went, and an
// output that a full disk or a closed pipe lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Drive C in c/, the program started in c/BBS, with a message area c/AREA.
class ExitStatusRun : public FolderTest {
 protected:
  ExitStatusRun() : FolderTest("tovrin-status-e2e") {}

  void SetUp() override {
    FolderTest::SetUp();
    // A fatal failure leaves only the function it happens in, so SetUp has to stop here itself
    // rather than write below a root that may not have been made.
    if (HasFatalFailure()) return;
    Write("c/AREA/1.MSG");
    fs::create_directories(Path("c/BBS"));
    options_.workDir = (root_ / "c" / "BBS").string();
    // The setting is on by default; a test that wants it off erases or replaces it before the run.
    options_.env = {{"TOVRIN_DRIVE_C", (root_ / "c").string()},
                    {"TOVRIN_SPEAKER", "none"},
                    {"TOVRIN_EXIT_STATUS", "1"}};
  }

  // Runs the program with its standard output on fd and standard error on /dev/null; its exit
  // status, or -1 when it did not exit.
  int RunInto(int fd, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> strings{TOVRIN_BINARY};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    // Strings before this index are arguments, those after it the environment. A setting without a
    // value is left out, so the program finds it unset.
    const std::size_t argumentCount = strings.size();
    for (const auto& [name, value] : options_.env) {
      if (value) strings.push_back(name + "=" + *value);
    }
    // Pointers are taken once strings is complete, because adding to it could move the strings
    // they lead to. Both lists end with the null pointer that execve needs.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::size_t i = 0; i < strings.size(); ++i) {
      (i < argumentCount ? argv : envp).push_back(strings[i].data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // The lists are built before the fork, so the child has little left to do but make system
    // calls.
    const pid_t pid = fork();
    if (pid == 0) {
      const int nothing = open("/dev/null", O_RDWR);
      // The descriptors dup2 makes do not close on exec, so the program keeps its standard output
      // although fd itself was opened with O_CLOEXEC.
      if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0 ||
          dup2(nothing, STDERR_FILENO) < 0 || chdir(options_.workDir.c_str()) != 0) {
        // Leaves without running the exit handlers or flushing the output buffers copied from the
        // test process. 125 means a failed preparation and 127 a failed execve; no test here
        // expects either.
        _exit(125);
      }
      // Set in the child, so the test process can go on writing files of any size.
      if (fileSizeLimit_) {
        const rlimit limit{*fileSizeLimit_, *fileSizeLimit_};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    int status = 0;
    // A program ended by a signal has no exit status and gives -1, so a test that expects 1 also
    // proves that SIGPIPE or SIGXFSZ did not end it.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  int RunIntoDevFull(const std::vector<std::string>& arguments = {}) {
    // Each write to this device fails as if the disk were full. The helpers give -2 when they
    // cannot set up the output, apart from RunInto's -1.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) return -2;
    const int status = RunInto(full, arguments);
    close(full);
    return status;
  }

  // Standard output a pipe whose reading end is closed before the program starts.
  int RunIntoClosedPipe(const std::vector<std::string>& arguments = {}) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -2;
    // Closed before the fork, so no process holds a reading end and the program's first write
    // finds a broken pipe.
    close(ends[0]);
    const int status = RunInto(ends[1], arguments);
    close(ends[1]);
    return status;
  }

  // Standard output a file that reaches the file size limit within the title line.
  int RunIntoFileAtItsSizeLimit(const std::vector<std::string>& arguments = {}) {
    const int file = open(Path("out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return -2;
    // The title is longer than 20 bytes, so its start fits and the rest is refused. The limit is
    // taken off after the run, or the next RunInto of the same test would have it too.
    fileSizeLimit_ = 20;
    const int status = RunInto(file, arguments);
    fileSizeLimit_.reset();
    close(file);
    return status;
  }

  RunOptions options_;
  std::optional<rlim_t> fileSizeLimit_;  // RLIMIT_FSIZE of the program, when set
};

struct StatusCase {
  const char* name;
  std::string list;  // nothing: no list file
  // Laid over the settings from SetUp; an empty optional takes the variable away.
  std::map<std::string, std::optional<std::string>> env;
  bool breakInTitle;
  int status;
};

// Failure messages name the case.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class NightStatus : public ExitStatusRun, public testing::WithParamInterface<StatusCase> {};

TEST_P(NightStatus, IsTheOneTheSettingPromises) {
  if (!GetParam().list.empty()) Write("c/BBS/TOVRIN.BBS", GetParam().list);
  for (const auto& [name, value] : GetParam().env) options_.env[name] = value;
  // 200 ms is well within the title pause of 18 ticks, about a second, so the break comes while
  // the title stands.
  if (GetParam().breakInTitle) options_.ctrlC = Moment{"Tovrin 1.00", milliseconds(200)};
  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited) << run.output;
  EXPECT_EQ(run.exitCode, GetParam().status) << run.output;
}

// The same list with a missing area gives 1 with the setting on, and 0 when it is unset or "0". A
// broken installation gives 2 and a break 3, apart from the 1 of a night with something to report.
INSTANTIATE_TEST_SUITE_P(
    Nights, NightStatus,
    testing::Values(
        StatusCase{"Purged", "C:\\AREA\r\n", {}, false, 0},
        StatusCase{"AreaMissing", "C:\\AREA\r\nC:\\GONE\r\n", {}, false, 1},
        StatusCase{"AreaMissingWithoutTheSetting",
                   "C:\\AREA\r\nC:\\GONE\r\n",
                   {{"TOVRIN_EXIT_STATUS", std::nullopt}},
                   false,
                   0},
        StatusCase{"AreaMissingWithTheSettingZero",
                   "C:\\AREA\r\nC:\\GONE\r\n",
                   {{"TOVRIN_EXIT_STATUS", "0"}},
                   false,
                   0},
        StatusCase{"ListMissing", "", {}, false, 1},
        StatusCase{"ListWithLineFeedEnds", ";areas\nC:\\AREA\n", {}, false, 1},
        StatusCase{
            "BrokenInstallation", "C:\\AREA\r\n", {{"TOVRIN_DRIVE_D", "not/absolute"}}, false, 2},
        StatusCase{"Break", "C:\\AREA\r\n", {}, true, 3}),
    [](const testing::TestParamInfo<StatusCase>& test) { return std::string(test.param.name); });

TEST_F(ExitStatusRun, OutputLostToAFullDiskIsAReportedNight) {
  Write("c/BBS/TOVRIN.BBS", "C:\\AREA\r\n");
  EXPECT_EQ(RunIntoDevFull(), 1);
  EXPECT_FALSE(Exists("c/AREA/1.MSG")) << "the run went on";
  // The first run deleted the message, so it is put back for the second.
  Write("c/AREA/1.MSG");
  // Without the setting the same lost output gives 0.
  options_.env.erase("TOVRIN_EXIT_STATUS");
  EXPECT_EQ(RunIntoDevFull(), 0);
}

TEST_F(ExitStatusRun, OutputLostToAClosedPipeIsAReportedNight) {
  Write("c/BBS/TOVRIN.BBS", "C:\\AREA\r\n");
  EXPECT_EQ(RunIntoClosedPipe(), 1) << "not ended by SIGPIPE";
  EXPECT_FALSE(Exists("c/AREA/1.MSG")) << "the run went on";
  Write("c/AREA/1.MSG");
  options_.env.erase("TOVRIN_EXIT_STATUS");
  EXPECT_EQ(RunIntoClosedPipe(), 0);
}

TEST_F(ExitStatusRun, OutputLostToTheFileSizeLimitIsAReportedNight) {
  Write("c/BBS/TOVRIN.BBS", "C:\\AREA\r\n");
  EXPECT_EQ(RunIntoFileAtItsSizeLimit(), 1) << "not ended by SIGXFSZ";
  EXPECT_FALSE(Exists("c/AREA/1.MSG")) << "the run went on";
  // The part of the title that fitted was written, up to the limit and no further.
  EXPECT_EQ(fs::file_size(Path("out.log")), 20u);
  // The helper empties out.log when it opens it, so the preview meets the limit afresh.
  EXPECT_EQ(RunIntoFileAtItsSizeLimit({"--dry-run"}), 1) << "the preview, not ended by SIGXFSZ";
}

TEST_F(ExitStatusRun, UsageOrVersionThatCannotBeWrittenIsAWriteError) {
  for (const char* request : {"--help", "--version"}) {
    EXPECT_EQ(RunIntoDevFull({request}), 1) << request;
    EXPECT_EQ(RunIntoClosedPipe({request}), 1) << request;
    EXPECT_EQ(RunIntoFileAtItsSizeLimit({request}), 1) << request;
  }
  // Holds none of the settings from SetUp, so the status 1 does not rest on TOVRIN_EXIT_STATUS
  // being set there.
  RunOptions shell;
  // The shell takes the word after the command as $0, here the program's path. Only standard
  // output goes to the full device, which leaves standard error to be read, where RunInto throws
  // it away; exec makes the exit status the program's own.
  shell.args = {"-c", "exec \"$0\" --help >/dev/full", TOVRIN_BINARY};
  const RunResult run = RunPiped("/bin/sh", shell);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "tovrin: write error\n");
}

}  // namespace
}  // namespace tovrin::e2e
