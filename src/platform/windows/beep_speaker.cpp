#include "platform/windows/beep_speaker.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tovrin {

namespace {

// The frequencies Beep takes.
constexpr double kLowestHz = 37.0;
constexpr double kHighestHz = 32767.0;

}  // namespace

void BeepSpeaker::StartTone(double hz, Duration length, ToneKind) {
  if (closed_ || !std::isfinite(hz) || hz <= 0.0) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
  if (ms <= 0) return;
  frequency_ = static_cast<DWORD>(std::lround(std::clamp(hz, kLowestHz, kHighestHz)));
  milliseconds_ = static_cast<DWORD>(ms);
}

void BeepSpeaker::StopTone() {}

void BeepSpeaker::Close() { closed_ = true; }

std::optional<Duration> BeepSpeaker::Pump() {
  // Beep returns when the tone has ended: it sounds here, on the speaker's thread.
  if (milliseconds_ != 0 && !closed_) ::Beep(frequency_, milliseconds_);
  milliseconds_ = 0;
  return std::nullopt;
}

}  // namespace tovrin
