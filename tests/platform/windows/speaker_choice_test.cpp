// How the program picks its speaker on Windows, and the sound card's device.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "doubles/recording_speaker.h"
#include "platform/sound/silent_speaker.h"
#include "platform/sound/speaker_thread.h"
#include "platform/windows/speaker_choice.h"
#include "platform/windows/wave_speaker.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;

// A device's speaker, telling which device it came from.
class DeviceSpeaker : public RecordingSpeaker {
 public:
  explicit DeviceSpeaker(std::string device_) : device(std::move(device_)) {}
  std::string device;
};

// Tells the speaker by its real type, since the choice hands back only the base class. A null
// pointer fails both casts and gives "unknown", a name no case expects, so a choice that returned
// nothing fails its test instead of passing for silence.
std::string DeviceOf(const std::unique_ptr<Speaker>& speaker) {
  if (auto* device = dynamic_cast<DeviceSpeaker*>(speaker.get())) return device->device;
  if (dynamic_cast<SilentSpeaker*>(speaker.get()) != nullptr) return "silence";
  return "unknown";
}

// One setting, which of the two devices opens, and the name DeviceOf must give for the result. The
// name also ends the test's own name, so it must be unique and hold letters, digits or underscores
// only.
struct Case {
  std::string name;
  std::string setting;
  bool waveOpens;
  bool beepOpens;
  std::string chosen;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SpeakerChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(SpeakerChoiceTest, TakesTheFirstThatCanBeHad) {
  const Case& c = GetParam();
  // Each opener notes its name before it answers, so an attempt that fails is recorded too.
  std::vector<std::string> tried;
  SpeakerDevices devices;
  devices.wave = [&]() -> std::unique_ptr<Speaker> {
    tried.push_back("wave");
    return c.waveOpens ? std::make_unique<DeviceSpeaker>("wave") : nullptr;
  };
  devices.beep = [&]() -> std::unique_ptr<Speaker> {
    tried.push_back("beep");
    return c.beepOpens ? std::make_unique<DeviceSpeaker>("beep") : nullptr;
  };
  EXPECT_EQ(DeviceOf(ChooseSpeakerFrom(c.setting, devices)), c.chosen);
  if (c.setting == "none") {
    // Both openers would succeed here, so only this record shows that neither was touched.
    EXPECT_TRUE(tried.empty());
  }
  if (c.setting == "beep") {
    // The sound card would open in both beep cases, yet it must not be tried, neither before the
    // beep nor after the beep has failed.
    EXPECT_EQ(tried, std::vector<std::string>{"beep"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SpeakerChoiceTest,
    testing::Values(Case{"UnsetTakesTheSoundCard", "", true, true, "wave"},
                    Case{"AutoTakesTheSoundCard", "auto", true, true, "wave"},
                    Case{"AutoWithoutSoundCardBeeps", "auto", false, true, "beep"},
                    Case{"AutoWithNeitherIsSilent", "auto", false, false, "silence"},
                    Case{"WaveTakesTheSoundCard", "wave", true, true, "wave"},
                    Case{"WaveInCapitalsTakesTheSoundCard", "WAVE", true, true, "wave"},
                    Case{"WaveWithoutSoundCardBeeps", "wave", false, true, "beep"},
                    Case{"BeepBeepsThoughTheSoundCardOpens", "beep", true, true, "beep"},
                    Case{"BeepWithoutBeepIsSilent", "beep", true, false, "silence"},
                    Case{"NoneIsSilent", "none", true, true, "silence"},
                    Case{"UnknownIsAuto", "pcspkr", true, true, "wave"}),
    [](const testing::TestParamInfo<Case>& c) { return c.param.name; });

// Only where the system has a waveform device: driven by the speaker's thread as in a run,
// tones start and stop at once, and closing lets the end play out without hanging.
TEST(WaveSpeakerTest, TonesStartAndStopAtOnceAndCloseEnds) {
  std::unique_ptr<WaveSpeaker> device = WaveSpeaker::Open();
  if (!device) GTEST_SKIP() << "no waveform output device";
  auto speaker = std::make_unique<SpeakerThread>(std::move(device));
  const auto start = std::chrono::steady_clock::now();
  speaker->StartTone(440.0, milliseconds(2000), ToneKind::kNote);
  // The tone just started has two seconds to run. If stopping it waited for its end, the limit of
  // 1500 ms below would be broken.
  speaker->StopTone();
  speaker->StartTone(880.0, milliseconds(30), ToneKind::kNote);
  // A frequency below zero must not hold up the close that follows.
  speaker->StartTone(-1.0, milliseconds(30), ToneKind::kNote);
  speaker->Close();
  // A tone asked for after the close must return as well, without waiting.
  speaker->StartTone(440.0, milliseconds(30), ToneKind::kNote);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
}

}  // namespace
}  // namespace tovrin
