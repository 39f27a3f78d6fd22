/*
 * Measures a tone's frames against the clock. Begin fixes its start and length, Target says how
 * many frames are due, and Stop replaces that moving target with a fixed one; feeding goes on
 * until Complete.
 */
#include "platform/sound/tone_timeline.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

ToneTimeline::SteadyClock::time_point ToneTimeline::TakeAsked(SteadyClock::time_point now) {
  const SteadyClock::time_point moment = asked_.value_or(now);
  asked_.reset();
  return moment;
}

bool ToneTimeline::Begin(Duration length, SteadyClock::time_point now) {
  sounding_ = false;
  const double frames = std::chrono::duration<double>(length).count() * rate_;
  if (!(frames >= 1.0)) return false;
  total_ = static_cast<std::int64_t>(std::llround(frames));
  start_ = now;
  stopping_ = false;
  given_ = 0;
  sounding_ = true;
  return true;
}

void ToneTimeline::Stop(SteadyClock::time_point moment) {
  if (!sounding_ || stopping_) return;
  stopping_ = true;
  stopTime_ = std::max(start_, moment);
}

std::int64_t ToneTimeline::Target(SteadyClock::time_point now) const {
  // At 48,000 frames a second with a lead of 960, 10 ms in, 480 + 960 = 1,440 frames are due. A
  // stop at 10 ms drops the lead and leaves 480, so given_ may already be past it.
  const std::int64_t due =
      stopping_ ? FramesIn(stopTime_ - start_) : FramesIn(now - start_) + lead_;
  return std::min(total_, due);
}

void ToneTimeline::SkipTo(SteadyClock::time_point now) {
  // Never moves back, and leaves the lead out, so only frames whose time has passed are skipped.
  given_ = std::max(given_, std::min(Target(now), FramesIn(now - start_)));
}

bool ToneTimeline::Complete(SteadyClock::time_point now) const {
  return given_ >= total_ || (stopping_ && given_ >= Target(now));
}

std::int64_t ToneTimeline::FramesIn(SteadyClock::duration d) const {
  const double seconds = std::chrono::duration<double>(d).count();
  return static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) * rate_));
}

}  // namespace tovrin
