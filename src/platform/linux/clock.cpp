/*
 * Sleeps and takes readings on the monotonic clock, which setting the system time does not move,
 * and works out the time of day from the real-time clock.
 */
#include "platform/linux/clock.h"

#include <time.h>

#include <cerrno>

namespace tovrin {

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

Duration Reading(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + Duration(now.tv_nsec);
}

}  // namespace

void LinuxClock::Sleep(Duration d) {
  if (d <= Duration::zero()) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto count = d.count();
  deadline.tv_sec += static_cast<time_t>(count / kNanosecondsPerSecond);
  deadline.tv_nsec += static_cast<long>(count % kNanosecondsPerSecond);
  // One carry is enough, as both parts are below a second: 0.7 s plus 1.5 s gives 1 s and
  // 1,200,000,000 ns, then 2 s and 200,000,000 ns.
  if (deadline.tv_nsec >= kNanosecondsPerSecond) {
    deadline.tv_nsec -= kNanosecondsPerSecond;
    ++deadline.tv_sec;
  }
  // The deadline is absolute, so starting over after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

Duration LinuxClock::Now() { return Reading(CLOCK_MONOTONIC); }

Duration LinuxClock::SinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const Duration fraction(now.tv_nsec);
  if (localtime_r(&now.tv_sec, &local) == nullptr) {
    // Without a local time, the time of day is UTC's.
    return std::chrono::seconds(now.tv_sec % 86400) + fraction;
  }
  return std::chrono::hours(local.tm_hour) + std::chrono::minutes(local.tm_min) +
         std::chrono::seconds(local.tm_sec) + fraction;
}

}  // namespace tovrin
