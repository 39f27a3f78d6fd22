#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/sound/speaker.h"

namespace tovrin {

// The devices a speaker is chosen from, each opening its speaker or giving nullptr when it
// cannot.
struct SpeakerDevices {
  std::function<std::unique_ptr<Speaker>()> wave;
  std::function<std::unique_ptr<Speaker>()> beep;
};

// The rule for the setting value (empty when unset), case-blind: none is silence; beep is
// Beep; wave and auto (also an unknown value) take the first that can be had of the sound card,
// Beep and silence. Never fails.
std::unique_ptr<Speaker> ChooseSpeakerFrom(const std::string& setting,
                                           const SpeakerDevices& devices);

// The speaker TOVRIN_SPEAKER names (looked up through getenv), over the waveform device and
// Beep; the waveform device is opened here.
std::unique_ptr<Speaker> ChooseSpeaker(const EnvironmentLookup& getenv);

}  // namespace tovrin
