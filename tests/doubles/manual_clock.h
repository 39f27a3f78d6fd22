#pragma once

#include <functional>
#include <vector>

#include "doubles/event_log.h"
#include "platform/clock.h"

namespace tovrin {

// A clock that never waits: Sleep records the pause in ticks and moves the time on at once.
class ManualClock : public Clock {
 public:
  // Records d in ticks (with the nanosecond rounding of the duration: compare with a
  // tolerance such as 1e-6), moves now on by d, then calls onSleep if it is set. onSleep
  // sees the pause already recorded, so "a break during the first pause" is
  // `clock.onSleep = [&] { if (clock.pausesInTicks.size() == 1) keyboard.breakRequested = true; };`
  void Sleep(Duration d) override {
    pausesInTicks.push_back(DurationToTicks(d));
    if (events != nullptr) events->Add("Sleep " + EventLog::Ticks(pausesInTicks.back()));
    now += d;
    if (onSleep) onSleep();
  }
  Duration Now() override { return now; }
  // Returns sinceMidnight as set; sleeping does not move it.
  Duration SinceMidnight() override { return sinceMidnight; }

  std::vector<double> pausesInTicks;
  Duration now{};
  Duration sinceMidnight{};
  std::function<void()> onSleep;
  // When set, every pause also goes there, as "Sleep 36" (ticks to a thousandth).
  EventLog* events = nullptr;
};

}  // namespace tovrin
