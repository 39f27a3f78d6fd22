#pragma once

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace tovrin {

// What a tone is for; a backend may sound only some kinds (the terminal bell only beeps).
enum class ToneKind { kBeep, kNote };

// Something that sounds tones. The program's clock times every tone: the caller starts a tone,
// waits, and stops it. No operation fails; a device that cannot sound is silent.
//
// A backend that reaches a sound device is driven by the speaker's own thread (SpeakerThread):
// every one of its operations, Pump included, is called from that thread alone.
class Speaker {
 public:
  virtual ~Speaker() = default;

  // Starts a tone of hz that the caller means to stop after length; returns at once.
  virtual void StartTone(double hz, Duration length, ToneKind kind) = 0;
  // Silences the tone started last, if it still sounds.
  virtual void StopTone() = 0;
  // The run is over: lets what was played reach the device, then silences and releases it.
  virtual void Close() = 0;
  // Does what a sounding tone needs at this moment (a sound card is given its wave up to the
  // clock); called after every other operation and again once the time it gives has passed.
  // Nothing when no tone needs it; the device's own wait is the only one it may impose.
  virtual std::optional<Duration> Pump() { return std::nullopt; }
  // The moment on the steady clock at which the caller asked for the StartTone or StopTone that
  // follows: the speaker's thread says it before each, so that a device keeps the caller's time
  // however late the thread comes to the call. Nothing by default.
  virtual void AskedAt(std::chrono::steady_clock::time_point) {}
};

}  // namespace tovrin
