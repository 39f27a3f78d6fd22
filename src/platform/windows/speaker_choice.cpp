/*
 * Turns the setting's text into one ready speaker by going down a fixed order: wave, beep,
 * silence. The setting only decides where to start. Devices arrive as functions, so one is opened
 * only when its turn comes.
 */
#include "platform/windows/speaker_choice.h"

#include "platform/sound/silent_speaker.h"
#include "platform/text.h"
#include "platform/windows/beep_speaker.h"
#include "platform/windows/settings.h"
#include "platform/windows/wave_speaker.h"

namespace tovrin {

namespace {

enum class Wanted { kAuto, kBeep, kNone };

Wanted Parse(const std::string& given) {
  const std::string setting = LowerAscii(given);
  if (setting == "beep") return Wanted::kBeep;
  if (setting == "none") return Wanted::kNone;
  return Wanted::kAuto;  // auto, wave, and whatever else
}

// An empty function counts as a device that cannot be had, so either member may stay unset.
std::unique_ptr<Speaker> Try(const std::function<std::unique_ptr<Speaker>()>& open) {
  return open ? open() : nullptr;
}

}  // namespace

std::unique_ptr<Speaker> ChooseSpeakerFrom(const std::string& setting,
                                           const SpeakerDevices& devices) {
  const Wanted wanted = Parse(setting);
  std::unique_ptr<Speaker> speaker;
  if (wanted == Wanted::kAuto) speaker = Try(devices.wave);
  // Auto comes here only after wave gave nullptr; none skips both devices and falls through to
  // silence.
  if (!speaker && wanted != Wanted::kNone) speaker = Try(devices.beep);
  if (!speaker) speaker = std::make_unique<SilentSpeaker>();
  return speaker;
}

std::unique_ptr<Speaker> ChooseSpeaker(const EnvironmentLookup& getenv) {
  SpeakerDevices devices;
  devices.wave = []() -> std::unique_ptr<Speaker> { return WaveSpeaker::Open(); };
  devices.beep = []() -> std::unique_ptr<Speaker> { return std::make_unique<BeepSpeaker>(); };
  // An unset variable becomes empty text, which Parse takes as auto.
  return ChooseSpeakerFrom(getenv(kSpeakerSetting).value_or(""), devices);
}

}  // namespace tovrin
