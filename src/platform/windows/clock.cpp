#include "platform/windows/clock.h"

#include <windows.h>

#include <cstdint>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tovrin {

namespace {

std::int64_t CounterFrequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);  // never fails since Windows XP
  return frequency.QuadPart;
}

// 100-nanosecond units, rounded up, so that a wait is never shorter than asked.
std::int64_t HundredsOfNanoseconds(Duration d) { return (d.count() + 99) / 100; }

}  // namespace

WindowsClock::WindowsClock() {
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                  TIMER_MODIFY_STATE | SYNCHRONIZE);
}

WindowsClock::~WindowsClock() {
  if (timer_ != nullptr) CloseHandle(timer_);
}

void WindowsClock::Sleep(Duration d) {
  if (d <= Duration::zero()) return;
  const Duration deadline = Now() + d;
  for (Duration left = d; left > Duration::zero(); left = deadline - Now()) {
    if (timer_ != nullptr) {
      LARGE_INTEGER due{};
      due.QuadPart = -HundredsOfNanoseconds(left);  // negative: relative to now
      if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) &&
          WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0) {
        continue;
      }
    }
    // Whole milliseconds, rounded up; the loop waits again for whatever is left.
    ::Sleep(static_cast<DWORD>((left.count() + 999'999) / 1'000'000));
  }
}

Duration WindowsClock::Now() {
  static const std::int64_t frequency = CounterFrequency();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const std::int64_t c = counter.QuadPart;
  // Split so that neither product overflows.
  return std::chrono::seconds(c / frequency) +
         Duration((c % frequency) * 1'000'000'000 / frequency);
}

Duration WindowsClock::SinceMidnight() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return std::chrono::hours(local.wHour) + std::chrono::minutes(local.wMinute) +
         std::chrono::seconds(local.wSecond) + std::chrono::milliseconds(local.wMilliseconds);
}

}  // namespace tovrin
