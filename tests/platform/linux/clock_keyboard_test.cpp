#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/clock.h"
#include "platform/linux/console.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/signals.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;

extern "C" void CountAlarm(int) {}

TEST(LinuxClockTest, SleepIsNotCutShortBySignals) {
  // Alarms every 5 ms during a 60 ms sleep, with a handler that does not restart calls.
  struct sigaction count {
  }, previous{};
  count.sa_handler = CountAlarm;
  sigemptyset(&count.sa_mask);
  sigaction(SIGALRM, &count, &previous);
  const itimerval every5ms{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &every5ms, nullptr);

  LinuxClock clock;
  const Duration start = clock.Now();
  clock.Sleep(milliseconds(60));
  const Duration slept = clock.Now() - start;

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, milliseconds(60));
}

TEST(LinuxClockTest, TimeOfDayIsWithinADay) {
  LinuxClock clock;
  const Duration since = clock.SinceMidnight();
  EXPECT_GE(since, Duration::zero());
  EXPECT_LT(since, std::chrono::hours(24) + std::chrono::seconds(1));  // a leap second
}

// In a child process, so that the test process keeps its own signal handling.
TEST(LinuxKeyboardDeathTest, BreakSignalsSetTheRequestAndEndNothing) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          signals::IgnoreOutputSignals();
          signals::Install();
          LinuxKeyboard keyboard;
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

// The keyboard only reads the request: a process that has not installed the handlers ends at
// Ctrl+C as any program does (the usage text, the preview).
TEST(LinuxKeyboardDeathTest, WithoutTheHandlersABreakEndsTheProcess) {
  EXPECT_EXIT(
      {
        LinuxKeyboard keyboard;
        raise(SIGINT);
        std::_Exit(keyboard.BreakRequested() ? 1 : 2);
      },
      testing::KilledBySignal(SIGINT), "");
}

// A signal the program was started with ignored (nohup for SIGHUP, a background job of a shell
// without job control for SIGINT) was meant not to reach it: it stays ignored, and is no break.
TEST(LinuxKeyboardDeathTest, SignalsIgnoredAtStartStayIgnored) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGTSTP}) {
    EXPECT_EXIT(
        {
          struct sigaction ignore {};
          ignore.sa_handler = SIG_IGN;
          sigemptyset(&ignore.sa_mask);
          sigaction(signal, &ignore, nullptr);
          signals::Install();
          LinuxKeyboard keyboard;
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

namespace tovrin {
namespace {

// A pseudo-terminal opened before the child is made, so that the test sees what the child
// left on it.
class HostSignalsDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&leader_, &follower_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(fcntl(leader_, F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(tcgetattr(follower_, &before_), 0);
  }
  void TearDown() override {
    close(leader_);
    close(follower_);
  }
  // What the child wrote to the terminal, read until it ends with ending or 5 s have passed:
  // the terminal hands the bytes on in its own time, even after the child has gone.
  std::string ShownEndingWith(const std::string& ending) {
    std::string bytes;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bytes.ends_with(ending) && std::chrono::steady_clock::now() < limit) {
      pollfd ready{leader_, POLLIN, 0};
      if (poll(&ready, 1, 50) != 1) continue;
      char buffer[4096];
      const ssize_t n = read(leader_, buffer, sizeof buffer);
      if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  tcflag_t LocalModes() const {
    termios now{};
    tcgetattr(follower_, &now);
    return now.c_lflag;
  }

  int leader_ = -1;
  int follower_ = -1;
  termios before_{};
};

TEST_F(HostSignalsDeathTest, AFatalSignalHandsTheTerminalBackThenEndsTheProcessByIt) {
  for (const int signal : {SIGUSR1, SIGQUIT, SIGSEGV}) {
    EXPECT_EXIT(
        {
          rlimit noCore{};  // the signals that dump core leave no file behind
          setrlimit(RLIMIT_CORE, &noCore);
          signals::Install();
          LinuxConsole console(follower_, true, true);
          if ((LocalModes() & ECHO) != 0) std::_Exit(2);
          console.SetTextColour(12);
          console.PrintText("x");
          console.Flush();
          raise(signal);
          std::_Exit(3);
        },
        testing::KilledBySignal(signal), "")
        << "signal " << signal;
    EXPECT_EQ(LocalModes(), before_.c_lflag) << "signal " << signal;
    EXPECT_TRUE(ShownEndingWith("x\x1b[0m").ends_with("x\x1b[0m")) << "signal " << signal;
  }
}

// A break is only ever noted, wherever it comes: the run acts on it at its next text, so no
// signal can end it between a line it has shown and the deletion that line announces.
TEST_F(HostSignalsDeathTest, ABreakIsOnlyNotedWhereverItComes) {
  EXPECT_EXIT(
      {
        signals::Install();
        LinuxKeyboard keyboard;
        LinuxConsole console(follower_, true, true);
        console.SetTextColour(10);
        console.Flush();
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
          raise(signal);
          if (!keyboard.BreakRequested()) std::_Exit(2);
        }
        console.Close();
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EQ(LocalModes(), before_.c_lflag);
  EXPECT_TRUE(ShownEndingWith("\x1b[0m").ends_with("\x1b[0m"));
}

// The speaker's thread takes no signal from outside: each goes to the program's own thread,
// whose mask stays as it was. Faults stay with the thread that makes them.
TEST(HostSignalsThread, TheSpeakersThreadHoldsBackEverySignalFromOutside) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
  sigset_t inside;
  sigemptyset(&inside);
  signals::StartWithoutSignals([&inside] { pthread_sigmask(SIG_BLOCK, nullptr, &inside); }).join();
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGUSR1, SIGUSR2,
        SIGALRM, SIGPIPE, SIGCHLD, SIGWINCH, SIGRTMIN, SIGRTMAX}) {
    EXPECT_EQ(sigismember(&inside, signal), 1) << strsignal(signal);
  }
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    EXPECT_EQ(sigismember(&inside, fault), 0) << strsignal(fault);
  }
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  }
}

}  // namespace
}  // namespace tovrin
