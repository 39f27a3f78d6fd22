#pragma once

#include <chrono>

namespace tovrin {

using Duration = std::chrono::nanoseconds;

// The PC timer tick: 1,193,180 / 65,536 ticks a second.
inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;

// Converts a number of ticks (with fraction) to a duration, to the nearest nanosecond.
Duration TicksToDuration(double ticks);
// Converts a duration to ticks, with fraction.
double DurationToTicks(Duration d);

class Clock {
 public:
  virtual ~Clock() = default;

  // Waits for d on a monotonic clock; goes on waiting after a signal. Never fails.
  virtual void Sleep(Duration d) = 0;
  // A monotonic reading, for measuring how long something took.
  virtual Duration Now() = 0;
  // The local time of day: time since the last midnight. Never fails.
  virtual Duration SinceMidnight() = 0;
};

}  // namespace tovrin
