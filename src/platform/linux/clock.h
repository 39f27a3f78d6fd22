#pragma once

#include "platform/clock.h"

namespace tovrin {

// The host's clocks: pauses and readings on the monotonic clock, the time of day from the
// local time.
class LinuxClock : public Clock {
 public:
  // Sleeps until the monotonic clock has moved on by d, however many signals come in between.
  void Sleep(Duration d) override;
  Duration Now() override;
  // Hours, minutes and seconds of the local time, with the fraction of the second.
  Duration SinceMidnight() override;
};

}  // namespace tovrin
