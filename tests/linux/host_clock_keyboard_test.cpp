#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/linux/host_clock.h"
#include "platform/linux/host_keyboard.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;

extern "C" void CountAlarm(int) {}

TEST(HostClockTest, SleepIsNotCutShortBySignals) {
  // Alarms every 5 ms during a 60 ms sleep, with a handler that does not restart calls.
  struct sigaction count {
  }, previous{};
  count.sa_handler = CountAlarm;
  sigemptyset(&count.sa_mask);
  sigaction(SIGALRM, &count, &previous);
  const itimerval every5ms{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &every5ms, nullptr);

  HostClock clock;
  const Duration start = clock.Now();
  clock.Sleep(milliseconds(60));
  const Duration slept = clock.Now() - start;

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, milliseconds(60));
}

TEST(HostClockTest, TimeOfDayIsWithinADay) {
  HostClock clock;
  const Duration since = clock.SinceMidnight();
  EXPECT_GE(since, Duration::zero());
  EXPECT_LT(since, std::chrono::hours(24) + std::chrono::seconds(1));  // a leap second
}

// In a child process, so that the test process keeps its own signal handling.
TEST(HostKeyboardDeathTest, BreakSignalsSetTheRequestAndEndNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          HostKeyboard keyboard;
          if (keyboard.BreakRequested()) std::_Exit(2);
          raise(signal);
          // A closed pipe ends nothing either.
          int fds[2];
          if (pipe(fds) != 0) std::_Exit(3);
          close(fds[0]);
          if (write(fds[1], "x", 1) != -1) std::_Exit(4);
          std::_Exit(keyboard.BreakRequested() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

// A signal the program was started with ignored (nohup for SIGHUP, a background job of a shell
// without job control for SIGINT) was meant not to reach it: it stays ignored, and is no break.
TEST(HostKeyboardDeathTest, SignalsIgnoredAtStartStayIgnored) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          struct sigaction ignore {};
          ignore.sa_handler = SIG_IGN;
          sigemptyset(&ignore.sa_mask);
          sigaction(signal, &ignore, nullptr);
          HostKeyboard keyboard;
          raise(signal);
          // Another still breaks the run.
          const int other = signal == SIGINT ? SIGTERM : SIGINT;
          if (keyboard.BreakRequested()) std::_Exit(1);
          raise(other);
          std::_Exit(keyboard.BreakRequested() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "")
        << "signal " << signal;
  }
}

}  // namespace
}  // namespace tovrin
