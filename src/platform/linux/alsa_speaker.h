#pragma once

#include <memory>
#include <string>

#include "platform/sound/speaker.h"

namespace tovrin {

// The sound card through ALSA: a square wave (the PC speaker's own wave shape) at a moderate
// volume, mono 16-bit, on a small buffer so that a tone ends when its time is up. A tone is
// timed from the moment its first samples are written, however long the device took to open:
// while the caller waits, the speaker's thread (SpeakerThread) pumps the wave into the device as
// fast as the monotonic clock runs, never faster, whatever the device accepts. ALSA never writes
// its messages to the screen. A device that fails while playing goes silent for the rest of the
// run.
class AlsaSpeaker : public Speaker {
 public:
  // Opens the PCM device named pcmName ("default": the user's sound card) without waiting for a
  // busy one; nullptr when it does not open or takes no mono 16-bit samples. clock times the
  // tones (the steady clock when empty).
  static std::unique_ptr<AlsaSpeaker> Open(const std::string& pcmName = "default",
                                           ToneClock clock = {});

  ~AlsaSpeaker() override;
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  // Stops a tone still sounding, then sounds hz for at most length from now: returns once its
  // first samples are in the device.
  void StartTone(double hz, Duration length, ToneKind kind) override;
  // Ends the tone at this moment of the clock; what was written beyond it is taken back.
  void StopTone() override;
  // Writes the wave up to the clock and the lead; every few milliseconds while a tone sounds.
  std::optional<Duration> Pump() override;
  // The start or stop that follows keeps this moment, not the one it is called at.
  void AskedAt(std::chrono::steady_clock::time_point moment) override;
  // Ends a sounding tone, lets everything written play out, and closes the device.
  void Close() override;

 private:
  struct Device;
  explicit AlsaSpeaker(std::unique_ptr<Device> device);

  std::unique_ptr<Device> device_;
};

}  // namespace tovrin
