#pragma once

#include "platform/clock.h"

namespace tovrin {

// The host's clocks: pauses and readings on the performance counter, the time of day from the
// local time.
class WindowsClock : public Clock {
 public:
  // Opens a high-resolution waitable timer where the system has one (else pauses sleep).
  WindowsClock();
  ~WindowsClock() override;
  WindowsClock(const WindowsClock&) = delete;
  WindowsClock& operator=(const WindowsClock&) = delete;

  // Waits until the performance counter has moved on by d: on the timer, or sleeping, and
  // waiting again for whatever is left, so that it never ends early.
  void Sleep(Duration d) override;
  Duration Now() override;
  // Hours, minutes, seconds and milliseconds of the local time.
  Duration SinceMidnight() override;

  // True when pauses wait on a high-resolution timer.
  bool HighResolution() const { return timer_ != nullptr; }

 private:
  void* timer_ = nullptr;  // the waitable timer's handle, or nullptr
};

}  // namespace tovrin
