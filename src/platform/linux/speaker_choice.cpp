/*
 * Turns a setting and two device openers into one speaker, never a null one. ChooseSpeaker fills
 * in the openers and reads the setting; ChooseSpeakerFrom parses it and calls the openers in turn,
 * so a device later in the order is left alone once an earlier one has opened. When neither opens,
 * the bell or silence ends the list.
 */
#include "platform/linux/speaker_choice.h"

#include "platform/linux/bell_speaker.h"
#include "platform/linux/pcspkr_speaker.h"
#include "platform/linux/settings.h"
#include "platform/sound/silent_speaker.h"
#include "platform/text.h"
#ifdef TOVRIN_HAVE_ALSA
#include "platform/linux/alsa_speaker.h"
#endif

namespace tovrin {

namespace {

enum class Wanted { kAuto, kPcSpeaker, kSoundCard, kBell, kNone };

Wanted Parse(const std::string& given) {
  const std::string setting = LowerAscii(given);
  if (setting == "pcspkr") return Wanted::kPcSpeaker;
  if (setting == "alsa") return Wanted::kSoundCard;
  if (setting == "bell") return Wanted::kBell;
  if (setting == "none") return Wanted::kNone;
  return Wanted::kAuto;
}

// An opener that was not set, as the sound card's is without ALSA, counts as a device that cannot
// be had; calling an empty std::function would throw.
std::unique_ptr<Speaker> Try(const std::function<std::unique_ptr<Speaker>()>& open) {
  return open ? open() : nullptr;
}

}  // namespace

std::unique_ptr<Speaker> ChooseSpeakerFrom(const std::string& setting,
                                           const SpeakerDevices& devices, int outputFd,
                                           bool outputIsTerminal) {
  const Wanted wanted = Parse(setting);
  if (wanted == Wanted::kNone) return std::make_unique<SilentSpeaker>();
  if (wanted == Wanted::kBell) {
    if (outputIsTerminal) return std::make_unique<BellSpeaker>(outputFd);
    return std::make_unique<SilentSpeaker>();
  }

  std::unique_ptr<Speaker> speaker;
  // For pcspkr the order is PC speaker, sound card; for alsa and auto it is the reverse. The test
  // on wanted keeps a PC speaker that has just failed from being tried twice.
  if (wanted == Wanted::kPcSpeaker) speaker = Try(devices.pcSpeaker);
  if (!speaker) speaker = Try(devices.soundCard);
  if (!speaker && wanted != Wanted::kPcSpeaker) speaker = Try(devices.pcSpeaker);
  if (speaker) return speaker;
  if (outputIsTerminal) return std::make_unique<BellSpeaker>(outputFd);
  return std::make_unique<SilentSpeaker>();
}

std::unique_ptr<Speaker> ChooseSpeaker(const EnvironmentLookup& getenv, int outputFd,
                                       bool outputIsTerminal) {
  SpeakerDevices devices;
#ifdef TOVRIN_HAVE_ALSA
  devices.soundCard = []() -> std::unique_ptr<Speaker> { return AlsaSpeaker::Open("default"); };
#endif
  const std::string pcSpeakerPath = getenv(kPcSpeakerDeviceSetting).value_or(kPcSpeakerDevice);
  // The path is captured by reference, so this opener must run before the function returns, as it
  // does inside ChooseSpeakerFrom.
  devices.pcSpeaker = [&pcSpeakerPath, outputFd, outputIsTerminal]() -> std::unique_ptr<Speaker> {
    if (auto speaker = PcSpeaker::OpenInputDevice(pcSpeakerPath)) return speaker;
    if (outputIsTerminal) return PcSpeaker::OpenConsole(outputFd);
    return nullptr;
  };
  return ChooseSpeakerFrom(getenv(kSpeakerSetting).value_or(""), devices, outputFd,
                           outputIsTerminal);
}

}  // namespace tovrin
