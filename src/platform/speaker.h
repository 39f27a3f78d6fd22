#pragma once

#include "platform/clock.h"

namespace tovrin {

// What a tone is for; a backend may sound only some kinds (the terminal bell only beeps).
enum class ToneKind { kBeep, kNote };

// Something that sounds tones. The program's clock times every tone: the caller starts a tone,
// waits, and stops it. No operation fails; a device that cannot sound is silent.
class Speaker {
 public:
  virtual ~Speaker() = default;

  // Starts a tone of hz that the caller means to stop after length; returns at once.
  virtual void StartTone(double hz, Duration length, ToneKind kind) = 0;
  // Silences the tone started last, if it still sounds.
  virtual void StopTone() = 0;
  // The run is over: lets what was played reach the device, then silences and releases it.
  virtual void Close() = 0;
};

}  // namespace tovrin
