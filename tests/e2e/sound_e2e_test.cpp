// What the whole program sounds: recorded from the sound card through ALSA's file plugin, read
// back from the PC speaker's device file, and the silent fallback on a machine without sound.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_run.h"
#include "support/speaker_events.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
constexpr double kBeepHz = 1193180.0 / 1492.0;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program was built with its sound card backend when it links ALSA's library.
bool BuiltWithSoundCard() {
  static const bool linked = ReadFile(TOVRIN_BINARY).find("libasound.so") != std::string::npos;
  return linked;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---- Reading what was played ----------------------------------------------------------------

std::uint32_t Le32(const std::string& b, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

struct Tone {
  double seconds;
  double hz;
};

// The tones in a mono 16-bit WAV recording: the stretches of sound between silences, each with
// its frequency from its zero crossings. The header's sizes must account for the whole file, as
// they do once the program has closed the device.
std::vector<Tone> RecordedTones(const fs::path& wav) {
  const std::string b = ReadFile(wav);
  std::vector<Tone> tones;
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
    ADD_FAILURE() << "not a WAV file: " << wav;
    return tones;
  }
  EXPECT_EQ(Le32(b, 4), b.size() - 8) << "RIFF size: the recording was not closed";
  unsigned rate = 0;
  std::vector<std::int16_t> samples;
  for (size_t at = 12; at + 8 <= b.size();) {
    const size_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (b.compare(at, 4, "fmt ") == 0) {
      EXPECT_EQ(b[body + 2], 1) << "mono";
      EXPECT_EQ(b[body + 14], 16) << "16 bits";
      rate = Le32(b, body + 4);
    } else if (b.compare(at, 4, "data") == 0) {
      EXPECT_EQ(body + size, b.size()) << "data size: the recording was not closed";
      samples.resize(std::min(size, b.size() - body) / 2);
      if (!samples.empty()) std::memcpy(samples.data(), b.data() + body, samples.size() * 2);
    }
    at = body + size + (size & 1);
  }
  if (rate == 0) return tones;
  for (size_t i = 0; i < samples.size();) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const size_t begin = i;
    size_t crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (; i < samples.size() && samples[i] != 0; ++i) {
      if (i > begin && (samples[i] > 0) != (samples[i - 1] > 0)) {
        if (crossings++ == 0) first = i;
        last = i;
      }
    }
    const double hz = crossings < 2 ? 0.0
                                    : (static_cast<double>(crossings) - 1.0) / 2.0 /
                                          (static_cast<double>(last - first) / rate);
    tones.push_back({static_cast<double>(i - begin) / rate, hz});
  }
  return tones;
}

// The SND_TONE values that came through the PC speaker's FIFO so far.
std::vector<int> SpeakerEvents(int listener) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(listener, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return ToneValues(bytes);
}

// The note table: twelve steps an octave from 66 Hz, seven octaves.
std::vector<double> NoteFrequencies() {
  const double octaveZero[12] = {66.0, 70.1, 74.2,  78.4,  82.5,  88.0,
                                 93.5, 99.0, 104.5, 110.0, 116.7, 123.7};
  std::vector<double> notes;
  for (int octave = 0; octave < 7; ++octave) {
    for (double hz : octaveZero) notes.push_back(std::ldexp(hz, octave));
  }
  return notes;
}

bool IsNoteWithin(double hz, double relativeTolerance) {
  for (double note : NoteFrequencies()) {
    if (std::fabs(hz - note) <= note * relativeTolerance) return true;
  }
  return false;
}

// A tone sounds at least its length, to a frame: it is timed from the moment the device begins
// it. A loaded machine may wake the program late for the stop, and make it a little longer.
void ExpectWhole(double seconds, double wanted) {
  EXPECT_GE(seconds, wanted - 1.0 / 48000.0);
  EXPECT_LT(seconds, wanted + 0.025);
}

// ---- The scene ------------------------------------------------------------------------------

// A drive M holding the list file at its root, where the program starts, and a private home
// whose ALSA configuration decides what the sound card is.
class SoundRun : public testing::Test {
 protected:
  SoundRun() {
    char pattern[] = "/tmp/tovrin-sound-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directory(drive());
    fs::create_directory(home());
  }
  ~SoundRun() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path drive() const { return root_ / "drive"; }
  fs::path home() const { return root_ / "home"; }
  fs::path wav() const { return home() / "out.wav"; }

  // Two listed directories, each with a message file.
  void ListTwoDirectoriesWithMessages() {
    for (const char* name : {"A", "B"}) {
      fs::create_directory(drive() / name);
      WriteFile(drive() / name / "NOTE.MSG", "a message\r\n");
    }
    WriteFile(drive() / "TOVRIN.BBS", "M:\\A\r\nM:\\B\r\n");
  }
  void ExpectMessagesGone() {
    EXPECT_FALSE(fs::exists(drive() / "A" / "NOTE.MSG"));
    EXPECT_FALSE(fs::exists(drive() / "B" / "NOTE.MSG"));
  }

  // The sound card records into wav().
  void RecordTheSoundCard() {
    WriteFile(home() / ".asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                        wav().string() + "\"; format \"wav\" }\n");
  }
  // A sound card that is not there.
  void TakeAwayTheSoundCard() {
    WriteFile(home() / ".asoundrc", "pcm.!default { type hw; card \"NoSuchCard\" }\n");
  }

  RunResult RunTovrin(std::vector<std::string> args,
                      std::map<std::string, std::optional<std::string>> env,
                      bool onTerminal = false) {
    env.emplace("HOME", home().string());
    env.emplace("ALSA_CONFIG_PATH", std::nullopt);
    env.emplace("TOVRIN_DRIVE_M", drive().string());
    env.emplace("TOVRIN_PCSPKR_DEVICE", (root_ / "no-pc-speaker").string());
    RunOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.workDir = drive().string();
    options.timeout = std::chrono::seconds(20);
    RunResult run =
        onTerminal ? RunOnTerminal(TOVRIN_BINARY, options) : RunPiped(TOVRIN_BINARY, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
    return run;
  }

  fs::path root_;
};

TEST_F(SoundRun, SoundCardRecordsTheBeepForAMissingListFile) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  RecordTheSoundCard();
  RunTovrin({}, {{"TOVRIN_SPEAKER", "alsa"}});

  const std::vector<Tone> tones = RecordedTones(wav());
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].hz, kBeepHz, kBeepHz * 0.005);
  ExpectWhole(tones[0].seconds, 4.5 / kTicksPerSecond);  // 0.247 s
}

TEST_F(SoundRun, SoundCardRecordsAQuarterThenASixteenthWithTheSwitch) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  ListTwoDirectoriesWithMessages();
  RecordTheSoundCard();
  RunTovrin({"S"}, {{"TOVRIN_SPEAKER", "alsa"}});
  ExpectMessagesGone();

  const std::vector<Tone> tones = RecordedTones(wav());
  ASSERT_EQ(tones.size(), 2u);
  ExpectWhole(tones[0].seconds, 0.5 * 7 / 8);    // 0.4375 s
  ExpectWhole(tones[1].seconds, 0.125 * 7 / 8);  // 0.109 s
  for (const Tone& tone : tones) EXPECT_TRUE(IsNoteWithin(tone.hz, 0.005)) << tone.hz << " Hz";
}

TEST_F(SoundRun, SoundCardStaysSilentWithoutTheSwitch) {
  if (!BuiltWithSoundCard()) GTEST_SKIP() << "built without the sound card";
  ListTwoDirectoriesWithMessages();
  RecordTheSoundCard();
  RunTovrin({}, {{"TOVRIN_SPEAKER", "alsa"}});
  ExpectMessagesGone();

  // Without a tone the device is never opened, so it makes no recording at all.
  EXPECT_FALSE(fs::exists(wav()));
}

TEST_F(SoundRun, PcSpeakerDeviceReceivesEachNoteThenSilence) {
  ListTwoDirectoriesWithMessages();
  // The test listens on a FIFO, as on the speaker's device.
  const fs::path device = root_ / "spkr";
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  const int listener = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(listener, 0);
  RunTovrin({"s"}, {{"TOVRIN_SPEAKER", "pcspkr"}, {"TOVRIN_PCSPKR_DEVICE", device.string()}});
  ExpectMessagesGone();

  const std::vector<int> events = SpeakerEvents(listener);
  close(listener);
  ASSERT_GE(events.size(), 4u);
  std::vector<int> notes;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == 0) continue;
    notes.push_back(events[i]);
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1], 0) << "a note is silenced before anything else sounds";
  }
  ASSERT_EQ(notes.size(), 2u);
  for (int hz : notes) EXPECT_TRUE(IsNoteWithin(hz, 0.01)) << hz << " Hz";
  EXPECT_EQ(events.back(), 0);
}

// Without a sound card or PC speaker the program falls back to the terminal bell, or to
// silence on a pipe: it neither hangs nor shows a word from ALSA, and keeps its timing (the
// beep's 8 ticks and the 2 seconds after the fault report). The bell asked for by name does
// not ring on a pipe either.
TEST_F(SoundRun, AutoWithoutSoundDevicesRingsTheBellOnATerminalOnly) {
  TakeAwayTheSoundCard();
  struct Case {
    const char* setting;
    bool onTerminal;
  };
  for (const Case c : {Case{"auto", true}, Case{"auto", false}, Case{"bell", false}}) {
    const bool onTerminal = c.onTerminal;
    SCOPED_TRACE(std::string(c.setting) + (onTerminal ? " on a terminal" : " on a pipe"));
    const RunResult run = RunTovrin({}, {{"TOVRIN_SPEAKER", c.setting}}, onTerminal);
    const std::string everything = run.output + run.errorOutput;
    EXPECT_EQ(everything.find("ALSA"), std::string::npos) << everything;
    EXPECT_EQ(std::count(everything.begin(), everything.end(), '\a'), onTerminal ? 1 : 0);
    EXPECT_GE(std::chrono::duration<double>(run.elapsed).count(), (8.0 + 36.0) / kTicksPerSecond);
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace tovrin::e2e
