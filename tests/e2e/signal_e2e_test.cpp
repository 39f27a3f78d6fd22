// The real program meeting signals and job control on a pseudo-terminal: whatever ends or
// stops it, the terminal gets its settings and attributes back, the PC speaker falls silent,
// and a sound device that never answers holds nothing up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_run.h"
#include "screen_texts.h"
#include "speaker_events.h"

namespace tovrin::e2e {
namespace {

using namespace texts;

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr char kReset[] = "\x1b[0m";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool BuiltWithSoundCard() {
  static const bool linked = ReadFile(TOVRIN_BINARY).find("libasound.so") != std::string::npos;
  return linked;
}

// Drive M holding the list and one area with a message file; the program starts at M's root,
// with a private home whose ALSA configuration is the test's.
class SignalRun : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovrin-signal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "drive" / "AREA");
    fs::create_directories(root_ / "home");
    std::ofstream(root_ / "drive" / "AREA" / "1.MSG") << "a message\r\n";
    options_.workDir = (root_ / "drive").string();
    options_.env = {{"TOVRIN_DRIVE_M", (root_ / "drive").string()},
                    {"HOME", (root_ / "home").string()},
                    {"ALSA_CONFIG_PATH", std::nullopt},
                    {"TOVRIN_SPEAKER", "none"},
                    {"TOVRIN_PCSPKR_DEVICE", (root_ / "no-pc-speaker").string()}};
    options_.timeout = std::chrono::seconds(10);
  }
  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void ListTheArea() { std::ofstream(root_ / "drive" / "TOVRIN.BBS") << "M:\\AREA\r\n"; }
  bool MessageLeft() const { return fs::exists(root_ / "drive" / "AREA" / "1.MSG"); }

  // The sound card writes into a FIFO that nobody reads: opening it never returns.
  void MakeTheSoundCardHang() {
    const fs::path fifo = root_ / "nobody-reads";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(root_ / "home" / ".asoundrc")
        << "pcm.!default { type file; slave.pcm \"null\"; file \"" << fifo.string() << "\" }\n";
  }

  // The PC speaker is a FIFO the test listens on.
  void ListenToThePcSpeaker() {
    const fs::path device = root_ / "spkr";
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    listener_ = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(listener_, 0);
    options_.env["TOVRIN_SPEAKER"] = "pcspkr";
    options_.env["TOVRIN_PCSPKR_DEVICE"] = device.string();
  }
  std::vector<int> PcSpeakerTones() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(listener_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ToneValues(bytes);
  }

  // The run's own settings were in force at some moment: echo off.
  static bool EchoWasOff(const RunResult& run) {
    for (const unsigned modes : run.localModesSeen) {
      if ((modes & ECHO) == 0) return true;
    }
    return false;
  }

  fs::path root_;
  RunOptions options_;
  int listener_ = -1;
};

struct FatalCase {
  const char* name;
  int signal;
  const char* typed;  // the key that sends it, or nullptr for kill
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalSignal : public SignalRun, public testing::WithParamInterface<FatalCase> {};

// Sent in the pause after the title: the process ends as that signal ends it, with the terminal
// as it was before the run and the attributes reset by the last bytes written.
TEST_P(FatalSignal, HandsTheTerminalBackThenEndsByTheSignal) {
  const FatalCase& c = GetParam();
  ListTheArea();
  options_.steps.push_back({{"Tovrin 1.00", milliseconds(300)}, [&c](RunControl& run) {
                              if (c.typed != nullptr) {
                                run.Type(c.typed);
                              } else {
                                run.Signal(c.signal);
                              }
                            }});
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.exited) << "exit code " << run.exitCode;
  EXPECT_EQ(run.signal, c.signal);
  EXPECT_TRUE(EchoWasOff(run));
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_TRUE(run.output.ends_with(kReset)) << testing::PrintToString(run.output);
  EXPECT_EQ(ParsedScreen::Of(run.output).Row(1), kTitle);
  EXPECT_TRUE(MessageLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    testing::Values(FatalCase{"CtrlBackslash", SIGQUIT, "\x1c"},
                    FatalCase{"USR1", SIGUSR1, nullptr}, FatalCase{"ALRM", SIGALRM, nullptr},
                    FatalCase{"SEGV", SIGSEGV, nullptr}, FatalCase{"ABRT", SIGABRT, nullptr}),
    [](const testing::TestParamInfo<FatalCase>& c) { return std::string(c.param.name); });

// A signal that ends the run while a note sounds on the PC speaker silences it.
TEST_F(SignalRun, FatalSignalDuringANoteSilencesThePcSpeaker) {
  ListTheArea();
  ListenToThePcSpeaker();
  options_.args = {"S"};
  // The first note lasts 0.44 s from just after the progress line.
  options_.steps.push_back(
      {{kKropping, milliseconds(150)}, [](RunControl& run) { run.Signal(SIGUSR2); }});
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, SIGUSR2);
  const std::vector<int> tones = PcSpeakerTones();
  ASSERT_EQ(tones.size(), 2u) << "the note, then the silence";
  EXPECT_NE(tones[0], 0);
  EXPECT_EQ(tones[1], 0);
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
}

// The beep for the missing list, due after the title's second, opens the sound card, which
// never answers: a break (a typed Ctrl+C, or SIGTERM) ends the run there at once, with the
// terminal handed back.
TEST_F(SignalRun, BreakInsideAHangingSoundDeviceEndsTheRunAtOnce) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  MakeTheSoundCardHang();
  options_.env["TOVRIN_SPEAKER"] = "alsa";
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl+C" : "SIGTERM");
    options_.steps = {{{"Tovrin 1.00", milliseconds(1500)}, [typed](RunControl& run) {
                         if (typed) {
                           run.Type("\x03");
                         } else {
                           run.Signal(SIGTERM);
                         }
                       }}};
    const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.elapsed, milliseconds(3000));
    EXPECT_EQ(run.localModesAfter, run.localModesBefore);
    EXPECT_TRUE(run.output.ends_with(kReset)) << testing::PrintToString(run.output);
    EXPECT_EQ(ParsedScreen::Of(run.output).Row(1), kTitle);
  }
}

// The same hanging sound card, but a run that sounds nothing never goes near it.
TEST_F(SignalRun, ARunWithoutAToneNeverOpensTheSoundDevice) {
  MakeTheSoundCardHang();
  ListTheArea();
  options_.env["TOVRIN_SPEAKER"] = std::nullopt;  // auto: the sound card first
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ParsedScreen::Of(run.output).Row(3), kKropping + "M:\\AREA");
  EXPECT_FALSE(MessageLeft());
}

// "tovrin &": the run goes through in the background, writing, and never changes the terminal.
TEST_F(SignalRun, InTheBackgroundTheRunGoesThroughAndLeavesTheTerminalAlone) {
  ListTheArea();
  options_.job = JobPlace::kBackgroundJob;
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut) << "stopped in the background";
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.localModesSeen, std::vector<unsigned>{run.localModesBefore});
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_EQ(ParsedScreen::Of(run.output).Row(3), kKropping + "M:\\AREA");
  EXPECT_FALSE(MessageLeft());
}

// Ctrl+Z: the terminal is handed back before the job stops; when it goes on in the foreground
// the run's settings are taken again, and the run ends as usual.
TEST_F(SignalRun, CtrlZHandsTheTerminalBackAndTheRunTakesItAgainOnContinuing) {
  ListTheArea();
  options_.job = JobPlace::kForegroundJob;
  bool stopped = false;
  unsigned modesWhileStopped = 0;
  bool running = false;
  unsigned modesAfterContinuing = 0;
  options_.steps.push_back({{"Tovrin 1.00", milliseconds(200)}, [&](RunControl& run) {
                              run.Type("\x1a");
                              stopped = run.WaitUntilStopped(milliseconds(2000));
                              modesWhileStopped = run.Settings().c_lflag;
                              run.Signal(SIGCONT);
                              running = run.WaitUntilRunning(milliseconds(2000));
                              std::this_thread::sleep_for(milliseconds(100));
                              modesAfterContinuing = run.Settings().c_lflag;
                            }});
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(modesWhileStopped, run.localModesBefore);
  EXPECT_TRUE(running);
  EXPECT_EQ(modesAfterContinuing & ECHO, 0u);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_FALSE(MessageLeft());
  // What was shown before the stop ended in the terminal's own attributes.
  const std::size_t reset = run.output.find(kReset);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_LT(reset, run.output.find(kKropping));
  EXPECT_TRUE(run.output.ends_with(kReset));
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(1), kTitle);
  EXPECT_EQ(screen.Row(3), kKropping + "M:\\AREA");
  EXPECT_EQ(screen.Row(5), kThanks);
  EXPECT_EQ(screen.ColourAt(5, 1), 14);
}

}  // namespace
}  // namespace tovrin::e2e
