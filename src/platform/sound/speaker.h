#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/clock.h"

namespace tovrin {

// What a tone is for; a backend may sound only some kinds (the terminal bell only beeps).
enum class ToneKind { kBeep, kNote };

// The steady clock's reading that a sound device times its tones by; empty means the steady clock
// itself. Tests put a clock of their own there.
using ToneClock = std::function<std::chrono::steady_clock::time_point()>;

// Reads clock, or the steady clock when it is empty.
inline std::chrono::steady_clock::time_point ReadToneClock(const ToneClock& clock) {
  return clock ? clock() : std::chrono::steady_clock::now();
}

// Something that sounds tones. The program's clock times every tone: the caller starts a tone,
// waits, and stops it. No operation fails; a device that cannot sound is silent.
//
// A backend that reaches a sound device is driven by the speaker's own thread (SpeakerThread):
// every one of its operations, Pump included, is called from that thread alone.
class Speaker {
 public:
  virtual ~Speaker() = default;

  // Starts a tone of hz that the caller means to stop after length. Returns once the device has
  // begun to play it (at once, where nothing needs waiting for): the caller times the tone from
  // then on.
  virtual void StartTone(double hz, Duration length, ToneKind kind) = 0;
  // Silences the tone started last, if it still sounds.
  virtual void StopTone() = 0;
  // The run is over: lets what was played reach the device, then silences and releases it.
  virtual void Close() = 0;
  // Does what a sounding tone needs at this moment (a sound card is given its wave up to the
  // clock); called after every other operation and again once the time it gives has passed.
  // Nothing when no tone needs it; the device's own wait is the only one it may impose.
  virtual std::optional<Duration> Pump() { return std::nullopt; }
  // The moment on the device's clock at which the caller asked for the StopTone that follows:
  // the speaker's thread says it before each, so that a tone ends at the caller's time however
  // late the thread comes to the stop. Nothing by default.
  virtual void AskedAt(std::chrono::steady_clock::time_point) {}
};

}  // namespace tovrin
