#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/sound/speaker.h"

namespace tovrin {

// The speaker TOVRIN_SPEAKER names, looked up through getenv. auto (also when unset or unknown)
// takes the first that can be had: the sound card when its default device opens, the PC speaker
// when its device opens for writing, the terminal bell when the output is a terminal, silence.
// A named speaker that cannot be had falls back the same way, without a word. The bell writes
// to outputFd, and only when it is a terminal: bell on a pipe or a file is silence. Opens the
// devices it tries, so the host calls it when the first tone is due. Never fails.
std::unique_ptr<Speaker> ChooseSpeaker(const EnvironmentLookup& getenv, int outputFd,
                                       bool outputIsTerminal);

// The devices ChooseSpeaker tries, each opening its speaker or giving nullptr when it cannot.
struct SpeakerDevices {
  std::function<std::unique_ptr<Speaker>()> soundCard;
  std::function<std::unique_ptr<Speaker>()> pcSpeaker;
};

// ChooseSpeaker's rule for the setting value (empty when unset) over the given devices.
std::unique_ptr<Speaker> ChooseSpeakerFrom(const std::string& setting,
                                           const SpeakerDevices& devices, int outputFd,
                                           bool outputIsTerminal);

}  // namespace tovrin
