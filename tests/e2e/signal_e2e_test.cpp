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

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_run.h"
#include "support/screen_texts.h"
#include "support/speaker_events.h"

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
// never answers. The beep is given up at its end by the program's clock, and a break that came
// meanwhile (a typed Ctrl+C, or SIGTERM) ends the run at the next text: the fault lines are not
// shown, and the terminal is handed back.
TEST_F(SignalRun, BreakWhileAHangingSoundDeviceBeepsEndsTheRunAtTheNextText) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  MakeTheSoundCardHang();
  options_.env["TOVRIN_SPEAKER"] = "alsa";
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl+C" : "SIGTERM");
    // The beep sounds from 1 s after the title for 0.25 s; the device is opened as it starts.
    options_.steps = {{{"Tovrin 1.00", milliseconds(1080)}, [typed](RunControl& run) {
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
    EXPECT_LT(run.elapsed, milliseconds(6000));
    EXPECT_EQ(run.localModesAfter, run.localModesBefore);
    EXPECT_TRUE(run.output.ends_with(kReset)) << testing::PrintToString(run.output);
    const ParsedScreen screen = ParsedScreen::Of(run.output);
    EXPECT_EQ(screen.Row(1), kTitle);
    // Should the break come only after the beep on a busy machine, the lines are shown and the
    // run ends after their pause: either way it ends, and nothing is left half done.
    if (screen.Row(3).empty()) {
      EXPECT_LT(run.elapsed, milliseconds(3000));
    } else {
      EXPECT_EQ(screen.Row(3), kNotHere);
    }
  }
}

// ---- A break while a note is inside the sound device ------------------------------------------

// What the sound card is when the first note opens it.
enum class Card {
  kHangsInItsOpen,  // the file plugin opens a FIFO nobody reads: the open never returns
  kSlowReader,      // a FIFO with a small buffer read a few bytes at a time: writes block
  kWorks,           // the file plugin records into a file
};

struct BreakCase {
  Card card;
  const char* cardName;
  int signal;
  bool typed;  // Ctrl+C typed on the terminal, or the signal sent with kill
  const char* breakName;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.cardName << "_" << c.breakName; }

// Reads a FIFO slowly on a thread of its own for as long as it lives.
class SlowReader {
 public:
  explicit SlowReader(const fs::path& fifo) {
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    reader_ = std::thread([this] {
      char buffer[256];
      while (!stop_.load()) {
        [[maybe_unused]] const ssize_t n = read(fd_, buffer, sizeof buffer);
        std::this_thread::sleep_for(milliseconds(50));
      }
    });
  }
  ~SlowReader() {
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;
  bool Reading() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

class BreakDuringANote : public SignalRun, public testing::WithParamInterface<BreakCase> {
 protected:
  // Two listed areas with a message each; the first note sounds for area A.
  void ListTwoAreas() {
    fs::create_directories(root_ / "drive" / "B");
    std::ofstream(root_ / "drive" / "B" / "2.MSG") << "another message\r\n";
    std::ofstream(root_ / "drive" / "TOVRIN.BBS") << "M:\\AREA\r\nM:\\B\r\n";
  }
  bool SecondMessageLeft() const { return fs::exists(root_ / "drive" / "B" / "2.MSG"); }

  // The sound card as c.card says; a slow reader, if one is wanted, is returned to live as long
  // as the run.
  std::unique_ptr<SlowReader> SetUpTheCard(Card card) {
    options_.env["TOVRIN_SPEAKER"] = "alsa";
    const fs::path asoundrc = root_ / "home" / ".asoundrc";
    switch (card) {
      case Card::kHangsInItsOpen:
        MakeTheSoundCardHang();
        return nullptr;
      case Card::kSlowReader: {
        const fs::path fifo = root_ / "slowly-read";
        EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        auto reader = std::make_unique<SlowReader>(fifo);
        EXPECT_TRUE(reader->Reading());
        std::ofstream(asoundrc) << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                << fifo.string() << "\" }\n";
        return reader;
      }
      case Card::kWorks:
        std::ofstream(asoundrc) << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                << (root_ / "out.wav").string() << "\"; format \"wav\" }\n";
        return nullptr;
    }
    return nullptr;
  }
};

// The break comes while the first note sounds (it lasts 0.44 s from just after the progress
// line). The line once shown is carried out: its message is deleted after the note; the next
// text, the second area's progress line, ends the run, so that area keeps its message.
TEST_P(BreakDuringANote, TheShownLineIsCarriedOutAndTheNextTextEndsTheRun) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  const BreakCase& c = GetParam();
  ListTwoAreas();
  const std::unique_ptr<SlowReader> reader = SetUpTheCard(c.card);
  options_.args = {"S"};
  options_.steps.push_back({{kKropping, milliseconds(120)}, [&c](RunControl& run) {
                              if (c.typed) {
                                run.Type("\x03");
                              } else {
                                run.Signal(c.signal);
                              }
                            }});
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(MessageLeft()) << "the line shown was not carried out";
  EXPECT_TRUE(SecondMessageLeft()) << "the break was not acted on at the next text";
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(1), kTitle);
  EXPECT_EQ(screen.Row(3), kKropping + "M:\\AREA");
  EXPECT_EQ(screen.Text().find("M:\\B"), std::string::npos) << screen.Text();
  EXPECT_EQ(screen.Text().find(kThanks), std::string::npos) << screen.Text();
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_TRUE(run.output.ends_with(kReset)) << testing::PrintToString(run.output);
  EXPECT_LT(run.elapsed, milliseconds(8000));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, BreakDuringANote,
    testing::Values(BreakCase{Card::kHangsInItsOpen, "HangingOpen", SIGINT, true, "CtrlC"},
                    BreakCase{Card::kHangsInItsOpen, "HangingOpen", SIGTERM, false, "TERM"},
                    BreakCase{Card::kHangsInItsOpen, "HangingOpen", SIGHUP, false, "HUP"},
                    BreakCase{Card::kSlowReader, "SlowReader", SIGINT, true, "CtrlC"},
                    BreakCase{Card::kSlowReader, "SlowReader", SIGTERM, false, "TERM"},
                    BreakCase{Card::kSlowReader, "SlowReader", SIGHUP, false, "HUP"},
                    BreakCase{Card::kWorks, "WorkingDevice", SIGINT, true, "CtrlC"},
                    BreakCase{Card::kWorks, "WorkingDevice", SIGTERM, false, "TERM"},
                    BreakCase{Card::kWorks, "WorkingDevice", SIGHUP, false, "HUP"}),
    [](const testing::TestParamInfo<BreakCase>& c) {
      return std::string(c.param.cardName) + "_" + c.param.breakName;
    });

// Without a break, a sound card that never answers holds the run up by at most a note: the
// first note's device is given up at its end, and every line is carried out in its time.
TEST_F(BreakDuringANote, AHangingDeviceHoldsTheRunUpByAtMostANote) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  ListTwoAreas();
  SetUpTheCard(Card::kHangsInItsOpen);
  options_.args = {"S"};
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(MessageLeft());
  EXPECT_FALSE(SecondMessageLeft());
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(3), kKropping + "M:\\AREA");
  EXPECT_EQ(screen.Row(4), kKropping + "M:\\B");
  EXPECT_EQ(screen.Row(6), kThanks);
  // The pauses (1 s, 0.2 s twice, 1 s) and the two notes (0.44 s and 0.11 s) take 2.95 s; one
  // note more, and a generous allowance for a busy machine.
  EXPECT_LT(run.elapsed, milliseconds(2950 + 440 + 2000));
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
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

struct StopCase {
  const char* name;
  int signal;
  const char* typed;  // the key that sends it, or nullptr for kill
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public SignalRun, public testing::WithParamInterface<StopCase> {};

// Two rounds of stop and continue: every stop hands the terminal back (echo on while stopped),
// and every continue in the foreground takes the run's settings again; then the run goes
// through. SIGTTIN and SIGTTOU sent with kill stop the run as Ctrl+Z does.
TEST_P(StopSignal, EveryStopHandsTheTerminalBackAndEveryContinueTakesItAgain) {
  const StopCase& c = GetParam();
  ListTheArea();
  options_.job = JobPlace::kForegroundJob;
  struct Round {
    bool stopped = false;
    unsigned modesWhileStopped = 0;
    bool running = false;
    unsigned modesAfterContinuing = 0;
  };
  Round rounds[2];
  options_.steps.push_back({{"Tovrin 1.00", milliseconds(100)}, [&](RunControl& run) {
                              for (Round& round : rounds) {
                                if (c.typed != nullptr) {
                                  run.Type(c.typed);
                                } else {
                                  run.Signal(c.signal);
                                }
                                round.stopped = run.WaitUntilStopped(milliseconds(2000));
                                round.modesWhileStopped = run.Settings().c_lflag;
                                run.Signal(SIGCONT);
                                round.running = run.WaitUntilRunning(milliseconds(2000));
                                std::this_thread::sleep_for(milliseconds(100));
                                round.modesAfterContinuing = run.Settings().c_lflag;
                              }
                            }});
  const RunResult run = RunOnTerminal(TOVRIN_BINARY, options_);
  ASSERT_FALSE(run.timedOut);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("round " + std::to_string(i + 1));
    EXPECT_TRUE(rounds[i].stopped);
    EXPECT_EQ(rounds[i].modesWhileStopped, run.localModesBefore) << "echo off while stopped";
    EXPECT_TRUE(rounds[i].running);
    EXPECT_EQ(rounds[i].modesAfterContinuing & ECHO, 0u);
  }
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.localModesAfter, run.localModesBefore);
  EXPECT_FALSE(MessageLeft());
  const ParsedScreen screen = ParsedScreen::Of(run.output);
  EXPECT_EQ(screen.Row(3), kKropping + "M:\\AREA");
  EXPECT_EQ(screen.Row(5), kThanks);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    testing::Values(StopCase{"CtrlZ", SIGTSTP, "\x1a"}, StopCase{"TSTP", SIGTSTP, nullptr},
                    StopCase{"TTIN", SIGTTIN, nullptr}, StopCase{"TTOU", SIGTTOU, nullptr}),
    [](const testing::TestParamInfo<StopCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tovrin::e2e
