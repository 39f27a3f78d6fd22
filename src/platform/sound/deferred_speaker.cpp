/*
 * Forwards tones to a backend created by the first StartTone; until then stops, pumps and
 * asked-for moments have nowhere to go and are dropped. Closing is final, and later calls do
 * nothing.
 */
#include "platform/sound/deferred_speaker.h"

#include <utility>

namespace tovrin {

DeferredSpeaker::DeferredSpeaker(Opener open) : open_(std::move(open)) {}

void DeferredSpeaker::StartTone(double hz, Duration length, ToneKind kind) {
  if (closed_) return;
  if (!opened_) {
    // Set before the opener runs, so that one that throws or returns null is not tried again.
    opened_ = true;
    if (open_) backend_ = open_();
    open_ = nullptr;
  }
  if (backend_) backend_->StartTone(hz, length, kind);
}

void DeferredSpeaker::StopTone() {
  if (backend_ && !closed_) backend_->StopTone();
}

void DeferredSpeaker::Close() {
  if (closed_) return;
  closed_ = true;
  open_ = nullptr;
  if (backend_) backend_->Close();
}

void DeferredSpeaker::AskedAt(std::chrono::steady_clock::time_point moment) {
  if (backend_ && !closed_) backend_->AskedAt(moment);
}

std::optional<Duration> DeferredSpeaker::Pump() {
  if (!backend_ || closed_) return std::nullopt;
  return backend_->Pump();
}

}  // namespace tovrin
