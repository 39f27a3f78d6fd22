// The usage text and the version, asked for on the real program's command line, in a folder
// with a list and message files: they are shown and nothing is touched. Every other command
// line is still a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pty_run.h"
#include "support/speaker_events.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry under a folder with what a change would alter: its contents for a file, its
// modification time for a folder (a file made and removed again changes that).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) state += " " + ReadFile(entry.path());
    entries[fs::relative(entry.path(), root).string()] = state;
  }
  struct stat st {};
  EXPECT_EQ(lstat(root.c_str(), &st), 0);
  entries["."] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return entries;
}

// Drive M with the list at its root, where the program starts, naming an area with a message.
class HelpRun : public testing::Test {
 protected:
  HelpRun() {
    char pattern[] = "/tmp/tovrin-help-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(drive());
    fs::create_directory(drive() / "AREA");
    WriteFile(drive() / "AREA" / "1.MSG", "a message\r\n");
    WriteFile(drive() / "TOVRIN.BBS", "M:\\AREA\r\n");
    options_.workDir = drive().string();
    options_.env = {{"TOVRIN_DRIVE_M", drive().string()},
                    {"TOVRIN_SPEAKER", "pcspkr"},
                    {"TOVRIN_PCSPKR_DEVICE", device().string()}};
  }
  ~HelpRun() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path drive() const { return root_ / "drive"; }
  // The PC speaker: a path outside the drive where a FIFO receives the speaker's events.
  fs::path device() const { return root_ / "spkr"; }

  fs::path root_;
  RunOptions options_;
};

struct AnswerCase {
  const char* name;
  std::string argument;
  std::string firstLine;
};

// Failure messages name the case.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class HelpAnswer : public HelpRun, public testing::WithParamInterface<AnswerCase> {};

TEST_P(HelpAnswer, IsShownAndNothingIsTouched) {
  // A broken drive mapping would stop a run with its Error line: the answer comes first.
  options_.env["TOVRIN_DRIVE_Q"] = "not/absolute";
  options_.args = {GetParam().argument};
  const auto before = Snapshot(root_);

  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.output.starts_with(GetParam().firstLine + "\r\n")) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no escape sequence";
  EXPECT_EQ(run.output.find('\a'), std::string::npos) << "no bell";
  EXPECT_EQ(run.output.find("Tovrin 1.00 *"), std::string::npos) << "no title line";
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_LT(run.elapsed, std::chrono::milliseconds(900)) << "no pause";
  EXPECT_EQ(Snapshot(root_), before) << "a file was deleted, created or changed";
  EXPECT_FALSE(fs::exists(device())) << "the speaker was opened";

  // The same text through a pipe, with its plain line ends.
  const RunResult piped = RunPiped(TOVRIN_BINARY, options_);
  EXPECT_EQ(piped.exitCode, 0);
  std::string terminalText = run.output;
  std::erase(terminalText, '\r');
  EXPECT_EQ(piped.output, terminalText);
  EXPECT_EQ(piped.errorOutput, "");
  EXPECT_EQ(Snapshot(root_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HelpAnswer,
    testing::Values(AnswerCase{"SlashQuestion", "/?", "Usage: tovrin [S]"},
                    AnswerCase{"DashH", "-h", "Usage: tovrin [S]"},
                    AnswerCase{"DoubleDashHelp", "--help", "Usage: tovrin [S]"},
                    AnswerCase{"Version", "--version", "Tovrin 1.00"}),
    [](const testing::TestParamInfo<AnswerCase>& test) { return std::string(test.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string word;     // the word it names
  std::string nearest;  // and the option it names as the nearest
};

// Failure messages name the case.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedTail : public HelpRun, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTail, SaysSoOnStandardErrorAndTouchesNothing) {
  options_.args = GetParam().arguments;
  const auto before = Snapshot(root_);

  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  const std::string first = run.errorOutput.substr(0, run.errorOutput.find('\n'));
  EXPECT_NE(first.find("'" + GetParam().word + "'"), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with("; the nearest is: tovrin " + GetParam().nearest)) << first;
  EXPECT_EQ(run.errorOutput.substr(first.size()), "\nTry 'tovrin --help'.\n");
  EXPECT_LT(run.elapsed, std::chrono::milliseconds(900)) << "no pause";
  EXPECT_EQ(Snapshot(root_), before) << "a file was deleted, created or changed";
  EXPECT_FALSE(fs::exists(device())) << "the speaker was opened";
}

INSTANTIATE_TEST_SUITE_P(
    Tails, RefusedTail,
    testing::Values(RefusedCase{"Frobnicate", {"--frobnicate"}, "--frobnicate", "--version"},
                    RefusedCase{"DryRunWithS", {"--dry-run", "S"}, "--dry-run", "--dry-run"},
                    RefusedCase{"HelpWithS", {"--help", "S"}, "--help", "--help"},
                    RefusedCase{"HelpAndVersion", {"--help", "--version"}, "--help", "--help"},
                    RefusedCase{"DashNWithS", {"-n", "S"}, "-n", "-n"},
                    RefusedCase{"DashUpperV", {"-V"}, "-V", "--version"},
                    RefusedCase{"SingleDashVersion", {"-version"}, "-version", "--version"},
                    RefusedCase{"SlashN", {"/n"}, "/n", "-n"},
                    RefusedCase{"DashNUpperS", {"-nS"}, "-nS", "-n"},
                    RefusedCase{"DashNThenATab", {"-n\t"}, "-n\\t", "-n"},
                    RefusedCase{"OneDashDryRun", {"-dry-run"}, "-dry-run", "--dry-run"},
                    RefusedCase{"HelpAfterS", {"S", "--help"}, "--help", "--help"},
                    RefusedCase{"SlashQuestionAfterS", {"S", "/?"}, "/?", "--help"}),
    [](const testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

struct RunCase {
  const char* name;
  std::string argument;
  size_t notes;
};

// Failure messages name the case.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class StillARun : public HelpRun, public testing::WithParamInterface<RunCase> {};

TEST_P(StillARun, PurgesWithTheNotesTheLetterSAsksFor) {
  // The test listens on a FIFO, as on the speaker's device.
  ASSERT_EQ(mkfifo(device().c_str(), 0600), 0);
  const int listener = open(device().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(listener, 0);
  options_.args = {GetParam().argument};
  const RunResult run = RunPiped(TOVRIN_BINARY, options_);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Kropping *.MSG files in M:\\AREA"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(drive() / "AREA" / "1.MSG"));
  std::string heard;
  char buffer[4096];
  ssize_t n;
  while ((n = read(listener, buffer, sizeof buffer)) > 0) heard.append(buffer, n);
  close(listener);
  const std::vector<int> events = ToneValues(heard);
  EXPECT_EQ(static_cast<size_t>(
                std::count_if(events.begin(), events.end(), [](int hz) { return hz != 0; })),
            GetParam().notes);
  // The title's pause, the progress line's and the closing one, and the note's 0.44 s: a whole
  // run that waited for the note it played.
  EXPECT_GE(run.elapsed, std::chrono::milliseconds(2100 + 430 * GetParam().notes));
}

INSTANTIATE_TEST_SUITE_P(Tails, StillARun,
                         testing::Values(RunCase{"SlashUpperS", "/S", 1}, RunCase{"DashS", "-s", 1},
                                         RunCase{"DashQ", "-q", 0}),
                         [](const testing::TestParamInfo<RunCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace tovrin::e2e
