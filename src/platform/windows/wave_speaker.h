#pragma once

#include <memory>

#include "platform/sound/speaker.h"

namespace tovrin {

// The sound card through the waveform API: a square wave (the PC speaker's own wave shape) at a
// moderate volume, mono 16-bit, kept about 20 ms ahead of the clock so that a tone ends when its
// time is up. A tone is timed from the moment its first blocks are queued, however long the
// device took to open: while the caller waits, the speaker's thread (SpeakerThread) pumps the
// wave into the device as fast as the clock runs, never faster. A device that fails while
// playing goes silent for the rest of the run.
class WaveSpeaker : public Speaker {
 public:
  // Opens the system's waveform output device; nullptr when there is none, or it refuses mono
  // 16-bit samples. clock times the tones (the steady clock when empty).
  static std::unique_ptr<WaveSpeaker> Open(ToneClock clock = {});

  ~WaveSpeaker() override;
  WaveSpeaker(const WaveSpeaker&) = delete;
  WaveSpeaker& operator=(const WaveSpeaker&) = delete;

  // Stops a tone still sounding, then sounds hz for at most length from now: returns once its
  // first blocks are queued.
  void StartTone(double hz, Duration length, ToneKind kind) override;
  // Ends the tone at this moment: what is queued beyond it is thrown away.
  void StopTone() override;
  // Queues the wave up to the clock and the lead; every few milliseconds while a tone sounds.
  std::optional<Duration> Pump() override;
  // The start or stop that follows keeps this moment, not the one it is called at.
  void AskedAt(std::chrono::steady_clock::time_point moment) override;
  // Ends a sounding tone, lets what was queued play out, and closes the device.
  void Close() override;

 private:
  struct Device;
  explicit WaveSpeaker(std::unique_ptr<Device> device);

  std::unique_ptr<Device> device_;
};

}  // namespace tovrin
