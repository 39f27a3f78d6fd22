// What tovrin.exe sounds under Wine, recorded: Wine's sound driver plays into ALSA's file plugin,
// which the test points it at. Wine's waveform device is slow to open, so the first tone of a run
// is the one a slow start would cut short or split.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/folder_test.h"
#include "e2e/pty_run.h"

namespace tovrin::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le32(const std::string& b, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The tones of a 16-bit WAV recording, read on its first channel: for each, how long it sounded
// in seconds. Wine's own mixer leaves a gap in a tone now and then when the machine is busy; a
// silence shorter than the pause after a line is such a gap, not the end of the tone.
std::vector<double> ToneLengths(const fs::path& wav) {
  const std::string b = ReadBytes(wav);
  std::vector<double> lengths;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << "not a WAV file: " << wav;
    return lengths;
  }
  unsigned rate = 0;
  unsigned channels = 1;
  std::vector<std::int16_t> samples;
  for (size_t at = 12; at + 8 <= b.size();) {
    const size_t size = Le32(b, at + 4);
    const size_t body = at + 8;
    if (b.compare(at, 4, "fmt ") == 0 && body + 16 <= b.size()) {
      channels = static_cast<unsigned char>(b[body + 2]);
      rate = Le32(b, body + 4);
      EXPECT_EQ(b[body + 14], 16) << "16 bits";
    } else if (b.compare(at, 4, "data") == 0) {
      samples.resize(std::min(size, b.size() - body) / 2);
      if (!samples.empty()) std::memcpy(samples.data(), b.data() + body, samples.size() * 2);
    }
    at = body + size + (size & 1);
  }
  if (rate == 0 || channels == 0) return lengths;
  const size_t frames = samples.size() / channels;
  const size_t gapFrames = rate / 10;
  size_t lastEnd = 0;
  for (size_t i = 0; i < frames;) {
    if (samples[i * channels] == 0) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < frames && samples[i * channels] != 0) ++i;
    const double sounded = static_cast<double>(i - begin) / rate;
    if (!lengths.empty() && begin - lastEnd < gapFrames) {
      lengths.back() += sounded;
    } else {
      lengths.push_back(sounded);
    }
    lastEnd = i;
  }
  return lengths;
}

// The Windows path of a Linux path, through Wine's drive Z.
std::string WinePath(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

class WindowsSoundRun : public FolderTest {
 protected:
  WindowsSoundRun() : FolderTest("tovrin-wine-sound") {}

  // Runs tovrin.exe with args, its sound recorded into out.wav; the lengths of its tones.
  std::vector<double> RecordedRun(const std::vector<std::string>& args) {
    fs::create_directories(Path("bbs"));
    fs::create_directories(Path("m"));
    Write("asound.conf",
          "pcm.null { type null }\npcm.!default { type file; slave.pcm \"null\"; "
          "file \"" +
              Path("out.wav").string() + "\"; format \"wav\" }\n");
    RunOptions options;
    if (!std::string(TOVRIN_SETARCH).empty()) options.args = {"-R", TOVRIN_WINE};
    options.args.push_back(TOVRIN_WINDOWS_EXE);
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.workDir = Path("bbs").string();
    options.env = {{"TOVRIN_DRIVE_M", WinePath(Path("m"))},
                   {"ALSA_CONFIG_PATH", Path("asound.conf").string()},
                   {"WINEDEBUG", "-all"}};
    options.timeout = milliseconds(60000);  // Wine takes a few seconds to start
    const std::string launcher = std::string(TOVRIN_SETARCH).empty() ? TOVRIN_WINE : TOVRIN_SETARCH;
    const RunResult run = RunPiped(launcher, options);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    if (!Exists("out.wav")) return {};
    return ToneLengths(Path("out.wav"));
  }
};

// Each tone sounds at least as long as it is meant to: a slow start delays it. The upper bound
// only allows for a loaded machine that wakes the program late.
void ExpectWhole(double seconds, double wanted) {
  EXPECT_GE(seconds, wanted - 1.0 / 48000.0);
  EXPECT_LT(seconds, wanted + 0.025);
}

TEST_F(WindowsSoundRun, TheFirstNoteAndTheNextSoundTheirWholeLengths) {
  Write("m/A/X.MSG");
  Write("m/B/X.MSG");
  Write("bbs/TOVRIN.BBS", "M:\\A\r\nM:\\B\r\n");
  const std::vector<double> tones = RecordedRun({"S"});
  if (!Exists("out.wav")) GTEST_SKIP() << "Wine's sound driver does not reach ALSA here";
  EXPECT_FALSE(Exists("m/A/X.MSG"));
  ASSERT_EQ(tones.size(), 2u) << "a tone missing, or one too many";
  ExpectWhole(tones[0], 0.5 * 7 / 8);
  ExpectWhole(tones[1], 0.125 * 7 / 8);
}

TEST_F(WindowsSoundRun, TheMissingListsBeepSoundsItsWholeLength) {
  const std::vector<double> tones = RecordedRun({});
  if (!Exists("out.wav")) GTEST_SKIP() << "Wine's sound driver does not reach ALSA here";
  ASSERT_EQ(tones.size(), 1u);
  ExpectWhole(tones[0], 4.5 / kTicksPerSecond);
}

}  // namespace
}  // namespace tovrin::e2e
