#include "platform/windows/beep_speaker.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace tovrin {

namespace {

// The frequencies Beep takes.
constexpr double kLowestHz = 37.0;
constexpr double kHighestHz = 32767.0;

}  // namespace

BeepSpeaker::~BeepSpeaker() { Close(); }

void BeepSpeaker::StartTone(double hz, Duration length, ToneKind) {
  if (closed_) return;
  if (tone_.joinable()) tone_.join();
  if (!std::isfinite(hz) || hz <= 0.0) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
  if (ms <= 0) return;
  const DWORD frequency = static_cast<DWORD>(std::lround(std::clamp(hz, kLowestHz, kHighestHz)));
  try {
    tone_ = std::thread([frequency, ms] { ::Beep(frequency, static_cast<DWORD>(ms)); });
  } catch (const std::system_error&) {
    // No thread to be had: this tone stays silent.
  }
}

void BeepSpeaker::StopTone() {}

void BeepSpeaker::Close() {
  closed_ = true;
  if (tone_.joinable()) tone_.join();
}

}  // namespace tovrin
