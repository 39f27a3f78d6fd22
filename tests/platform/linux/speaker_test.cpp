// The speaker backends and how the program picks one: the PC speaker's events as its device
// receives them, the sound card's recording, and the fallback order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/bell_speaker.h"
#include "platform/linux/pcspkr_speaker.h"
#include "platform/linux/speaker_choice.h"
#include "platform/sound/deferred_speaker.h"
#include "platform/sound/silent_speaker.h"
#include "platform/sound/speaker_thread.h"
#include "support/driven_tone_clock.h"
#include "support/speaker_events.h"
#ifdef TOVRIN_HAVE_ALSA
#include "platform/linux/alsa_speaker.h"
#endif

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tovrin-speaker-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

EnvironmentLookup Settings(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

// Reads fd until want bytes have come or within has passed, whichever is first: a terminal hands
// bytes on in its own time.
std::string ReadUpTo(int fd, std::size_t want, milliseconds within) {
  std::string bytes;
  const auto limit = std::chrono::steady_clock::now() + within;
  while (bytes.size() < want && std::chrono::steady_clock::now() < limit) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 20) != 1) continue;
    char buffer[64];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - bytes.size()));
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Redirects standard error to a file for as long as it lives.
class CapturedStderr {
 public:
  explicit CapturedStderr(std::string path) : path_(std::move(path)) {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~CapturedStderr() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// Points ALSA at a configuration of the test's own, in place of the machine's, for as long as
// it lives; ALSA reads it anew when the path changes.
class AlsaConfiguration {
 public:
  AlsaConfiguration(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) saved_ = old;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }
  ~AlsaConfiguration() {
    if (saved_) {
      setenv("ALSA_CONFIG_PATH", saved_->c_str(), 1);
    } else {
      unsetenv("ALSA_CONFIG_PATH");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A machine whose sound card is missing.
const char kNoSoundCard[] = "pcm.!default { type hw; card \"NoSuchCard\" }\n";

std::string RecordingTo(const std::string& wav) {
  return "pcm.null { type null }\npcm.!default { type file; slave.pcm \"null\"; file \"" + wav +
         "\"; format \"wav\" }\n";
}

// ---- The PC speaker -------------------------------------------------------------------------

// A FIFO that the test reads, as the tests listen to the PC speaker.
class Listener {
 public:
  explicit Listener(const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The tone values received so far.
  std::vector<int> Tones() { return ToneValues(ReadAll(fd_)); }

 private:
  int fd_ = -1;
};

TEST(PcSpeakerEvents, DeviceReceivesEachFrequencyOnAndZeroAtTheEnd) {
  TempDir dir;
  const std::string device = dir / "spkr";
  Listener listener(device);

  std::unique_ptr<Speaker> speaker = ChooseSpeaker(
      Settings({{"TOVRIN_SPEAKER", "pcspkr"}, {"TOVRIN_PCSPKR_DEVICE", device}}), -1, false);
  ASSERT_NE(dynamic_cast<PcSpeaker*>(speaker.get()), nullptr);
  speaker->StartTone(1193180.0 / 1492.0, milliseconds(247), ToneKind::kBeep);
  speaker->StopTone();
  speaker->StartTone(440.0, milliseconds(437), ToneKind::kNote);
  speaker->StopTone();
  speaker->StartTone(7916.8, milliseconds(109), ToneKind::kNote);
  speaker->Close();
  speaker->StartTone(440.0, milliseconds(109), ToneKind::kNote);  // after Close: nothing

  EXPECT_EQ(listener.Tones(), (std::vector<int>{800, 0, 440, 0, 7917, 0}));
}

// What the two routes to the PC speaker are given for a frequency: the input device takes Hz,
// the virtual console the timer's divisor. Passing one for the other would sound a wrong note,
// or none, with no other sign.
TEST(PcSpeakerTone, TheConsoleTakesTheTimersDivisorAndTheInputDeviceTheFrequency) {
  struct Case {
    double hz;
    unsigned long divisor;
    int tone;
  };
  for (const Case c :
       {Case{66.0, 18078, 66}, Case{440.0, 2712, 440}, Case{799.7, 1492, 800},
        Case{1000.0, 1193, 1000}, Case{7916.8, 151, 7917}, Case{20.0, 59659, 20},
        Case{20000.0, 60, 20000}, Case{19.9, 0, 0}, Case{20000.5, 0, 0}, Case{0.0, 0, 0},
        Case{-440.0, 0, 0}, Case{std::numeric_limits<double>::quiet_NaN(), 0, 0},
        Case{std::numeric_limits<double>::infinity(), 0, 0}}) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(ConsoleToneDivisor(c.hz), c.divisor);
    EXPECT_EQ(InputDeviceTone(c.hz), c.tone);
  }
}

// Only an input device that makes tones is a PC speaker (or a FIFO, a listener): a plain file,
// a terminal or any other device is never even written to, and the choice goes on to the next
// speaker.
TEST(PcSpeakerDevice, NothingButATonesDeviceOrAFifoIsASpeaker) {
  TempDir dir;
  const std::string file = dir / "file";
  const std::string contents(64, 'k');
  std::ofstream(file) << contents;
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  char terminal[64];
  ASSERT_EQ(ttyname_r(follower, terminal, sizeof terminal), 0);
  const std::string link = dir / "link";
  fs::create_symlink(file, link);

  AlsaConfiguration noCard(dir / "asound.conf", kNoSoundCard);

  for (const std::string& path : {file, link, std::string(terminal), std::string("/dev/null"),
                                  std::string("/dev/zero"), std::string("/dev/tty")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PcSpeaker::OpenInputDevice(path), nullptr);
    std::unique_ptr<Speaker> chosen = ChooseSpeaker(
        Settings({{"TOVRIN_SPEAKER", "pcspkr"}, {"TOVRIN_PCSPKR_DEVICE", path}}), follower, true);
    EXPECT_NE(dynamic_cast<BellSpeaker*>(chosen.get()), nullptr) << "the next one is taken";
  }
  EXPECT_EQ(ReadFile(file), contents);
  pollfd waiting{leader, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the terminal got bytes";
  close(leader);
  close(follower);
}

// Opens the device the way the program does; when that blocks (a FIFO nobody reads, opened
// without care) a rescuer opens the FIFO for reading after a while and the test fails.
TEST(PcSpeakerDevice, UnusableDevicesAreNotHadAndNeverBlock) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = dir / "directory";
  fs::create_directory(directory);

  for (const std::string& path : {fifo, directory, dir / "missing"}) {
    SCOPED_TRACE(path);
    std::mutex mutex;
    std::condition_variable done;
    bool opened = false;
    bool rescued = false;
    std::thread rescuer([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!done.wait_for(lock, std::chrono::seconds(3), [&] { return opened; })) {
        rescued = true;
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        lock.unlock();
        std::this_thread::sleep_for(milliseconds(100));
        if (fd >= 0) close(fd);
      }
    });
    std::unique_ptr<PcSpeaker> speaker = PcSpeaker::OpenInputDevice(path);
    {
      std::lock_guard<std::mutex> lock(mutex);
      opened = true;
    }
    done.notify_all();
    rescuer.join();
    EXPECT_FALSE(rescued) << "opening blocked";
    EXPECT_EQ(speaker, nullptr);
  }
}

TEST(PcSpeakerDevice, OnlyAVirtualConsoleOffersItsToneRequest) {
  TempDir dir;
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  const int file = open((dir / "file").c_str(), O_RDWR | O_CREAT, 0600);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);

  EXPECT_EQ(PcSpeaker::OpenConsole(follower), nullptr) << "pseudo-terminal";
  EXPECT_EQ(PcSpeaker::OpenConsole(file), nullptr) << "plain file";
  EXPECT_EQ(PcSpeaker::OpenConsole(pipeEnds[1]), nullptr) << "pipe";
  for (int fd : {leader, follower, file, pipeEnds[0], pipeEnds[1]}) close(fd);
}

// ---- The bell -------------------------------------------------------------------------------

TEST(BellSpeaker, RingsForBeepsOnlyAndIgnoresAClosedOutput) {
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  {
    BellSpeaker bell(follower);
    bell.StartTone(799.7, milliseconds(247), ToneKind::kBeep);
    bell.StopTone();
    bell.StartTone(440.0, milliseconds(437), ToneKind::kNote);
    bell.StopTone();
    bell.StartTone(799.7, milliseconds(247), ToneKind::kBeep);
    bell.Close();
    bell.StartTone(799.7, milliseconds(247), ToneKind::kBeep);
  }
  EXPECT_EQ(ReadUpTo(leader, 2, milliseconds(5000)), "\a\a");
  EXPECT_EQ(ReadUpTo(leader, 1, milliseconds(100)), "") << "a third bell";
  close(follower);
  close(leader);

  BellSpeaker toNowhere(follower);  // a descriptor no longer open: nothing, quietly
  toNowhere.StartTone(799.7, milliseconds(247), ToneKind::kBeep);
}

TEST(BellSpeaker, APipeOrAFileNeverGetsTheBell) {
  TempDir dir;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int file = open((dir / "out").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  for (const int fd : {ends[1], file}) {
    BellSpeaker bell(fd);
    bell.StartTone(799.7, milliseconds(247), ToneKind::kBeep);
    // Told it is a terminal, the choice still finds out that it is not.
    ChooseSpeaker(Settings({{"TOVRIN_SPEAKER", "bell"}}), fd, false)
        ->StartTone(799.7, milliseconds(247), ToneKind::kBeep);
  }
  close(ends[1]);
  EXPECT_EQ(ReadAll(ends[0]), "");
  EXPECT_EQ(ReadFile(dir / "out"), "");
  close(ends[0]);
  close(file);
}

// ---- Which speaker is chosen ----------------------------------------------------------------

enum class Device { kNotBuilt, kFails, kOpens };
enum class Chosen { kSoundCard, kPcSpeaker, kBell, kSilence };

struct ChoiceCase {
  const char* setting;
  Device soundCard;
  Device pcSpeaker;
  bool terminal;
  Chosen chosen;
  std::vector<std::string> tried;  // the devices opened, in order
};

class TaggedSpeaker : public SilentSpeaker {
 public:
  explicit TaggedSpeaker(Chosen which) : tag(which) {}
  Chosen tag;
};

// "auto_CardFails_PcOpens_Terminal"
std::string ChoiceName(const testing::TestParamInfo<ChoiceCase>& info) {
  const ChoiceCase& c = info.param;
  auto state = [](Device d) {
    return d == Device::kNotBuilt ? "NotBuilt" : d == Device::kFails ? "Fails" : "Opens";
  };
  return std::string(c.setting[0] == '\0' ? "unset" : c.setting) + "_Card" + state(c.soundCard) +
         "_Pc" + state(c.pcSpeaker) + (c.terminal ? "_Terminal" : "_Elsewhere");
}

class SpeakerChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SpeakerChoice, TakesTheFirstSpeakerThatCanBeHad) {
  const ChoiceCase& c = GetParam();
  std::vector<std::string> tried;
  auto device = [&tried](Device d, const char* name, Chosen tag) {
    std::function<std::unique_ptr<Speaker>()> open;
    if (d != Device::kNotBuilt) {
      open = [&tried, d, name, tag]() -> std::unique_ptr<Speaker> {
        tried.push_back(name);
        if (d == Device::kFails) return nullptr;
        return std::make_unique<TaggedSpeaker>(tag);
      };
    }
    return open;
  };
  SpeakerDevices devices{device(c.soundCard, "card", Chosen::kSoundCard),
                         device(c.pcSpeaker, "pc", Chosen::kPcSpeaker)};

  std::unique_ptr<Speaker> speaker = ChooseSpeakerFrom(c.setting, devices, 1, c.terminal);

  ASSERT_NE(speaker, nullptr);
  Chosen chosen = Chosen::kSilence;
  if (auto* tagged = dynamic_cast<TaggedSpeaker*>(speaker.get())) {
    chosen = tagged->tag;
  } else if (dynamic_cast<BellSpeaker*>(speaker.get()) != nullptr) {
    chosen = Chosen::kBell;
  } else {
    ASSERT_NE(dynamic_cast<SilentSpeaker*>(speaker.get()), nullptr);
  }
  EXPECT_EQ(chosen, c.chosen);
  EXPECT_EQ(tried, c.tried);
}

using D = Device;
using C = Chosen;
INSTANTIATE_TEST_SUITE_P(
    Settings, SpeakerChoice,
    testing::Values(
        // auto, and what is not a known name, means auto
        ChoiceCase{"", D::kOpens, D::kOpens, true, C::kSoundCard, {"card"}},
        ChoiceCase{"auto", D::kFails, D::kOpens, true, C::kPcSpeaker, {"card", "pc"}},
        ChoiceCase{"auto", D::kFails, D::kFails, true, C::kBell, {"card", "pc"}},
        ChoiceCase{"auto", D::kFails, D::kFails, false, C::kSilence, {"card", "pc"}},
        ChoiceCase{"auto", D::kNotBuilt, D::kFails, false, C::kSilence, {"pc"}},
        ChoiceCase{"beeper", D::kFails, D::kFails, true, C::kBell, {"card", "pc"}},
        ChoiceCase{"beeper", D::kOpens, D::kOpens, false, C::kSoundCard, {"card"}},
        // a named speaker first, then the same order as auto
        ChoiceCase{"pcspkr", D::kOpens, D::kOpens, true, C::kPcSpeaker, {"pc"}},
        ChoiceCase{"pcspkr", D::kOpens, D::kFails, true, C::kSoundCard, {"pc", "card"}},
        ChoiceCase{"pcspkr", D::kFails, D::kFails, false, C::kSilence, {"pc", "card"}},
        ChoiceCase{"alsa", D::kOpens, D::kOpens, true, C::kSoundCard, {"card"}},
        ChoiceCase{"ALSA", D::kOpens, D::kOpens, true, C::kSoundCard, {"card"}},
        ChoiceCase{"alsa", D::kFails, D::kOpens, true, C::kPcSpeaker, {"card", "pc"}},
        ChoiceCase{"alsa", D::kNotBuilt, D::kOpens, true, C::kPcSpeaker, {"pc"}},
        ChoiceCase{"alsa", D::kFails, D::kFails, true, C::kBell, {"card", "pc"}},
        // bell and none open no device at all
        ChoiceCase{"bell", D::kOpens, D::kOpens, true, C::kBell, {}},
        ChoiceCase{"bell", D::kOpens, D::kOpens, false, C::kSilence, {}},
        ChoiceCase{"none", D::kOpens, D::kOpens, true, C::kSilence, {}}),
    ChoiceName);

// The real devices on a machine without a sound card and without a PC speaker: ALSA is asked
// and refuses without a word on the screen, and the output decides.
TEST(SpeakerChoiceOnThisHost, WithoutSoundDevicesTheTerminalDecides) {
  TempDir dir;
  AlsaConfiguration noCard(dir / "asound.conf", kNoSoundCard);
  for (const char* setting : {"auto", "alsa", "pcspkr", "nonsense"}) {
    for (bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(setting) + (terminal ? " on a terminal" : " elsewhere"));
      CapturedStderr errors(dir / "stderr");
      std::unique_ptr<Speaker> speaker = ChooseSpeaker(
          Settings({{"TOVRIN_SPEAKER", setting}, {"TOVRIN_PCSPKR_DEVICE", dir / "missing"}}), 1,
          terminal);
      EXPECT_EQ(errors.Text(), "");
      if (terminal) {
        EXPECT_NE(dynamic_cast<BellSpeaker*>(speaker.get()), nullptr);
      } else {
        EXPECT_NE(dynamic_cast<SilentSpeaker*>(speaker.get()), nullptr);
      }
    }
  }
}

TEST(SpeakerChoiceOnThisHost, EachNamedSpeakerThatCanBeHadIsTaken) {
  TempDir dir;
  const std::string device = dir / "spkr";
  Listener listener(device);
  AlsaConfiguration recording(dir / "asound.conf", RecordingTo(dir / "out.wav"));
  int leader = -1;
  int follower = -1;
  ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
  auto choose = [&](const char* setting) {
    return ChooseSpeaker(Settings({{"TOVRIN_SPEAKER", setting}, {"TOVRIN_PCSPKR_DEVICE", device}}),
                         follower, true);
  };
  EXPECT_NE(dynamic_cast<PcSpeaker*>(choose("pcspkr").get()), nullptr);
  EXPECT_NE(dynamic_cast<BellSpeaker*>(choose("bell").get()), nullptr);
  EXPECT_NE(dynamic_cast<SilentSpeaker*>(choose("none").get()), nullptr);
  close(leader);
  close(follower);
#ifdef TOVRIN_HAVE_ALSA
  EXPECT_NE(dynamic_cast<AlsaSpeaker*>(choose("alsa").get()), nullptr);
  EXPECT_NE(dynamic_cast<AlsaSpeaker*>(choose("auto").get()), nullptr);
#else
  EXPECT_NE(dynamic_cast<PcSpeaker*>(choose("alsa").get()), nullptr);
  EXPECT_NE(dynamic_cast<PcSpeaker*>(choose("auto").get()), nullptr);
#endif
}

// ---- The sound card -------------------------------------------------------------------------

#ifdef TOVRIN_HAVE_ALSA

struct Recording {
  unsigned rate = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Reads a mono 16-bit WAV file whose chunk sizes must account for the whole file, as they do
// once the device has been closed.
Recording ReadWav(const std::string& path) {
  const std::string b = ReadFile(path);
  Recording r;
  EXPECT_GE(b.size(), 12u);
  if (b.size() < 12) return r;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  EXPECT_EQ(Le32(b, 4), b.size() - 8) << "RIFF size";
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const size_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (id == "fmt ") {
      EXPECT_EQ(b[body + 2], 1) << "mono";
      EXPECT_EQ(b[body + 14], 16) << "16 bits";
      r.rate = Le32(b, body + 4);
    } else if (id == "data") {
      EXPECT_EQ(body + size, b.size()) << "data size";
      r.samples.resize(std::min(size, b.size() - body) / 2);
      if (!r.samples.empty()) std::memcpy(r.samples.data(), b.data() + body, r.samples.size() * 2);
    }
    at = body + size + (size & 1);
  }
  return r;
}

struct Tone {
  double seconds;
  double hz;
};

// The stretches of sound between silences, with the frequency measured from zero crossings.
std::vector<Tone> Tones(const Recording& r) {
  std::vector<Tone> tones;
  size_t i = 0;
  while (i < r.samples.size()) {
    if (r.samples[i] == 0) {
      ++i;
      continue;
    }
    const size_t begin = i;
    std::vector<size_t> crossings;
    for (; i < r.samples.size() && r.samples[i] != 0; ++i) {
      if (i > begin && (r.samples[i] > 0) != (r.samples[i - 1] > 0)) crossings.push_back(i);
    }
    double hz = 0.0;
    if (crossings.size() >= 2) {
      hz = (static_cast<double>(crossings.size()) - 1.0) / 2.0 /
           (static_cast<double>(crossings.back() - crossings.front()) / r.rate);
    }
    tones.push_back({static_cast<double>(i - begin) / r.rate, hz});
  }
  return tones;
}

class SoundCardRecording : public testing::Test {
 protected:
  SoundCardRecording() : config_(dir_ / "asound.conf", RecordingTo(dir_ / "out.wav")) {}

  std::vector<Tone> Recorded() { return Tones(ReadWav(dir_ / "out.wav")); }

  TempDir dir_;
  AlsaConfiguration config_;
};

// A limit that no test that does not test it ever reaches.
constexpr SpeakerLimits kNoLimits{std::chrono::minutes(10), std::chrono::minutes(10)};

// The length of a tone on the recording, and of a duration, in whole frames at rate.
double Frames(const Tone& tone, unsigned rate) { return std::round(tone.seconds * rate); }
double Frames(Duration d, unsigned rate) {
  return std::floor(std::chrono::duration<double>(d).count() * rate);
}

// The clock, not the device, times the tone: the recording device takes samples as fast as
// they come, yet holds only as many as the clock let the tone sound, and a tone stopped early is
// cut there. The clock is the test's own, so the lengths are exact however busy the machine is.
TEST_F(SoundCardRecording, HoldsTheTonesAsLongAsTheClockLetThemSound) {
  DrivenToneClock clock;
  std::unique_ptr<AlsaSpeaker> device = AlsaSpeaker::Open("default", clock.Reader());
  ASSERT_NE(device, nullptr);
  auto speaker = std::make_unique<SpeakerThread>(std::move(device), nullptr, nullptr, kNoLimits,
                                                 clock.Reader());
  speaker->StartTone(440.0, milliseconds(60), ToneKind::kNote);
  clock.Advance(milliseconds(60));
  speaker->StopTone();
  speaker->StartTone(1193180.0 / 1492.0, milliseconds(300), ToneKind::kBeep);
  clock.Advance(milliseconds(25));
  speaker->StopTone();
  speaker->Close();
  speaker->StartTone(440.0, milliseconds(60), ToneKind::kNote);  // after Close: nothing

  const Recording recording = ReadWav(dir_ / "out.wav");
  const std::vector<Tone> tones = Tones(recording);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(Frames(tones[0], recording.rate), Frames(milliseconds(60), recording.rate), 1);
  EXPECT_NEAR(tones[0].hz, 440.0, 4.0);
  // Not the 0.3 s it was started for.
  EXPECT_NEAR(Frames(tones[1], recording.rate), Frames(milliseconds(25), recording.rate), 1);
  EXPECT_NEAR(tones[1].hz, 799.7, 8.0);
}

// The first tone of a run opens the device, which takes its time: the tone begins once the
// device is open and lasts its whole length from there.
TEST_F(SoundCardRecording, ASlowOpenDelaysTheFirstToneAndKeepsItWhole) {
  const struct {
    const char* what;
    Duration length;
  } cases[] = {{"the first note", Duration(437'500'000)},
               {"the missing list's beep", TicksToDuration(4.5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / "out.wav");
    DrivenToneClock clock;
    auto opener = [&clock]() -> std::unique_ptr<Speaker> {
      clock.Advance(milliseconds(120));  // the open, on the clock that times the tones
      return AlsaSpeaker::Open("default", clock.Reader());
    };
    {
      SpeakerThread speaker(std::make_unique<DeferredSpeaker>(opener), nullptr, nullptr, kNoLimits,
                            clock.Reader());
      speaker.StartTone(440.0, c.length, ToneKind::kNote);
      clock.Advance(c.length);
      speaker.StopTone();
      speaker.Close();
    }
    const Recording recording = ReadWav(dir_ / "out.wav");
    const std::vector<Tone> tones = Tones(recording);
    ASSERT_EQ(tones.size(), 1u) << "whole, not split";
    EXPECT_NEAR(Frames(tones[0], recording.rate), Frames(c.length, recording.rate), 1);
  }
}

TEST_F(SoundCardRecording, CloseEndsASoundingToneAndCompletesTheFile) {
  DrivenToneClock clock;
  {
    std::unique_ptr<AlsaSpeaker> device = AlsaSpeaker::Open("default", clock.Reader());
    ASSERT_NE(device, nullptr);
    auto speaker = std::make_unique<SpeakerThread>(std::move(device), nullptr, nullptr, kNoLimits,
                                                   clock.Reader());
    speaker->StartTone(110.0, milliseconds(400), ToneKind::kNote);
    clock.Advance(milliseconds(30));
    speaker->Close();
  }
  const Recording recording = ReadWav(dir_ / "out.wav");  // checks the sizes in the header
  const std::vector<Tone> tones = Tones(recording);
  ASSERT_EQ(tones.size(), 1u);
  // Not the 0.4 s it was started for.
  EXPECT_NEAR(Frames(tones[0], recording.rate), Frames(milliseconds(30), recording.rate), 1);
}

TEST_F(SoundCardRecording, DestroyingTheSpeakerClosesIt) {
  DrivenToneClock clock;
  {
    SpeakerThread speaker(AlsaSpeaker::Open("default", clock.Reader()), nullptr, nullptr, kNoLimits,
                          clock.Reader());
    speaker.StartTone(220.0, milliseconds(300), ToneKind::kNote);
    clock.Advance(milliseconds(40));
  }
  const Recording recording = ReadWav(dir_ / "out.wav");
  const std::vector<Tone> tones = Tones(recording);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(Frames(tones[0], recording.rate), Frames(milliseconds(40), recording.rate), 1);
}

TEST(SoundCard, AMissingDeviceIsNotHadAndSaysNothing) {
  TempDir dir;
  AlsaConfiguration noCard(dir / "asound.conf", kNoSoundCard);
  CapturedStderr errors(dir / "stderr");
  EXPECT_EQ(AlsaSpeaker::Open(), nullptr);
  EXPECT_EQ(AlsaSpeaker::Open("no_such_device"), nullptr);
  EXPECT_EQ(errors.Text(), "");
}

#endif  // TOVRIN_HAVE_ALSA

}  // namespace
}  // namespace tovrin
