#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/sound/speaker.h"

namespace tovrin {

// A steady clock that stands still until the test moves it, readable from any thread: what a
// sound device times its tones by in a test, so that a tone lasts exactly as long as the test
// let the time run, however busy the machine is.
class DrivenToneClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr TimePoint kStart = TimePoint(std::chrono::hours(1));

  // The time now; each reading first moves the clock on by the step, if one is set.
  TimePoint Now() const {
    const std::int64_t step = step_.load();
    return kStart + std::chrono::nanoseconds(elapsed_.fetch_add(step) + step);
  }
  void Advance(std::chrono::nanoseconds by) { elapsed_ += by.count(); }
  // From now on every reading moves the clock on by step: a clock that runs only while someone
  // looks at it, however slowly the machine lets them look.
  void StepOnEachReading(std::chrono::nanoseconds step) { step_ = step.count(); }
  // What a speaker reads it through; valid while this clock lives.
  ToneClock Reader() const {
    return [this] { return Now(); };
  }

 private:
  mutable std::atomic<std::int64_t> elapsed_{0};
  std::atomic<std::int64_t> step_{0};
};

}  // namespace tovrin
