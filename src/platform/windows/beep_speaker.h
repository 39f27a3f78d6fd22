#pragma once

#include <windows.h>

#include "platform/sound/speaker.h"

namespace tovrin {

// Windows' Beep: the tone of each beep and note for its length. Beep returns only when the tone
// has ended, so it sounds from Pump, on the speaker's thread (SpeakerThread), never on the
// caller's. A tone cannot be cut short; the next one, and the close, come after it. A Beep that
// fails is silent.
class BeepSpeaker : public Speaker {
 public:
  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  void Close() override;
  // Sounds the tone started last, if it has not sounded yet; returns when it has ended.
  std::optional<Duration> Pump() override;

 private:
  DWORD frequency_ = 0;
  DWORD milliseconds_ = 0;  // the tone still to sound; 0 for none
  bool closed_ = false;
};

}  // namespace tovrin
