/*
 * Holds the Windows clock to real time: a pause lasts at least its length, readings never
 * decrease, and the time of day stays below 24 hours. Real pauses get only a lower bound, since a
 * busy machine may stretch them.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/windows/clock.h"

namespace tovrin {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class WindowsClockPauseTest : public testing::TestWithParam<microseconds> {};

// Lengths around the plain sleep's 15.6 ms granularity, and one below a millisecond.
TEST_P(WindowsClockPauseTest, NeverEndsEarly) {
  WindowsClock clock;
  const Duration length = GetParam();
  const Duration start = clock.Now();
  const auto steadyStart = std::chrono::steady_clock::now();
  clock.Sleep(length);
  EXPECT_GE(clock.Now() - start, length);
  // A second clock times the same pause, so an error shared by Now and Sleep cannot hide a short
  // one.
  EXPECT_GE(std::chrono::steady_clock::now() - steadyStart, length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WindowsClockPauseTest,
                         testing::Values(microseconds(300), microseconds(1000), microseconds(15600),
                                         microseconds(16000), microseconds(54925),
                                         microseconds(219700)),
                         [](const testing::TestParamInfo<microseconds>& length) {
                           // A test name may hold no spaces or dashes, hence 300us.
                           return std::to_string(length.param.count()) + "us";
                         });

TEST(WindowsClockTest, NothingOrLessIsNoPause) {
  WindowsClock clock;
  const Duration start = clock.Now();
  clock.Sleep(Duration::zero());
  clock.Sleep(milliseconds(-5));
  // Wide enough for a slow machine, yet it fails if -5 ms is taken as a huge unsigned wait.
  EXPECT_LT(clock.Now() - start, milliseconds(100));
}

TEST(WindowsClockTest, ReadingsNeverGoBack) {
  WindowsClock clock;
  Duration last = clock.Now();
  for (int i = 0; i < 10000; ++i) {
    const Duration now = clock.Now();
    // Equal readings pass, as two may fall within one tick.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(WindowsClockTest, TimeOfDayIsWithinADay) {
  WindowsClock clock;
  const Duration since = clock.SinceMidnight();
  EXPECT_GE(since, Duration::zero());
  EXPECT_LT(since, std::chrono::hours(24));
}

}  // namespace
}  // namespace tovrin
