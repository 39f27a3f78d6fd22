// The console's control events, through the handler the host installs, called directly: Wine
// sends no close, logoff or shutdown event.
#include "platform/windows/keyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/windows/console.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;

constexpr int kBreakStatus = 3;
// Longer than any test runs: the run acts on the break long before it.
constexpr milliseconds kNever{600000};

void NoHoldOff() {}

TEST(ConsoleEventsTest, CtrlCAndCtrlBreakRequestABreakAndReturn) {
  struct Case {
    DWORD event;
    const char* cause;
  };
  for (const Case& c : {Case{CTRL_C_EVENT, "Ctrl+C"}, Case{CTRL_BREAK_EVENT, "Ctrl+Break"}}) {
    ConsoleEvents events(kNever, kBreakStatus, true, nullptr, NoHoldOff);
    WindowsKeyboard keyboard(events);
    EXPECT_FALSE(keyboard.BreakRequested());
    EXPECT_EQ(keyboard.BreakCause(), "");
    EXPECT_TRUE(events.Handle(c.event));
    EXPECT_TRUE(keyboard.BreakRequested()) << c.cause;
    EXPECT_TRUE(keyboard.BreakRequested()) << "the request stays";
    // The first event is the one the log names.
    EXPECT_TRUE(events.Handle(c.event == CTRL_C_EVENT ? CTRL_BREAK_EVENT : CTRL_C_EVENT));
    EXPECT_EQ(keyboard.BreakCause(), c.cause);
  }
}

// A task that runs whether a user is logged on or not is told of every user's logoff.
TEST(ConsoleEventsTest, ALogoffOutsideTheInteractiveSessionEndsNothing) {
  ConsoleEvents events(kNever, kBreakStatus, false, nullptr, NoHoldOff);
  EXPECT_TRUE(events.Handle(CTRL_LOGOFF_EVENT)) << "handled, so that Windows ends nothing";
  EXPECT_FALSE(events.BreakRequested());
}

TEST(ConsoleEventsTest, OtherEventsAreLeftToWindows) {
  ConsoleEvents events(kNever, kBreakStatus, true, nullptr, NoHoldOff);
  EXPECT_FALSE(events.Handle(12345));
  EXPECT_FALSE(events.BreakRequested());
}

// In a child process, since the handler ends it. The line under way finishes within the limit:
// the run acts on the break at its next text and ends itself; the handler writes nothing.
TEST(ConsoleEventsDeathTest, TheLineUnderWayFinishesAndTheRunEndsItself) {
  for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    EXPECT_EXIT(
        {
          WindowsLogSink err(GetStdHandle(STD_ERROR_HANDLE));
          ConsoleEvents events(kNever, kBreakStatus, true, &err, NoHoldOff);
          std::thread([&] { events.Handle(event); }).detach();
          // The line under way, until its next text: there the run asks for the break. A break
          // never asked for fails the test at the deadline.
          const ULONGLONG deadline = GetTickCount64() + 20000;
          while (!events.BreakRequested()) {
            if (GetTickCount64() > deadline) std::_Exit(3);
            Sleep(1);
          }
          err.Write("the run ended itself\n");
          std::_Exit(kBreakStatus);
        },
        testing::ExitedWithCode(kBreakStatus),
        testing::AllOf(testing::HasSubstr("the run ended itself"),
                       testing::Not(testing::HasSubstr("stopped by"))))
        << event;
  }
}

// Past the limit the handler ends the run itself: once no file is being deleted, with the log's
// last line saying where, and with the break's status.
TEST(ConsoleEventsDeathTest, PastTheLimitTheLogSaysTheLineWasNotFinished) {
  struct Case {
    DWORD event;
    const char* cause;
  };
  for (const Case& c :
       {Case{CTRL_CLOSE_EVENT, "a closed console"}, Case{CTRL_LOGOFF_EVENT, "a logoff"},
        Case{CTRL_SHUTDOWN_EVENT, "a shutdown"}}) {
    EXPECT_EXIT(
        {
          WindowsLogSink err(GetStdHandle(STD_ERROR_HANDLE));
          ConsoleEvents events(milliseconds(0), kBreakStatus, true, &err,
                               [&err] { err.Write("no deletion under way\n"); });
          events.Handle(c.event);  // the line under way never reaches its next text
          std::_Exit(1);
        },
        testing::ExitedWithCode(kBreakStatus),
        testing::HasSubstr(std::string("no deletion under way\n"
                                       "tovrin: stopped by ") +
                           c.cause + " before the line above was finished"))
        << c.cause;
  }
}

// The run that reaches its next text after the handler has taken the end over does not end
// itself: the handler's end is the one.
TEST(ConsoleEventsDeathTest, ARunThatComesTooLateLeavesTheEndToTheHandler) {
  EXPECT_EXIT(
      {
        WindowsLogSink err(GetStdHandle(STD_ERROR_HANDLE));
        HANDLE heldOff = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ConsoleEvents events(milliseconds(0), kBreakStatus, true, &err, [&] {
          SetEvent(heldOff);
          if (WaitForSingleObject(goOn, 20000) != WAIT_OBJECT_0) std::_Exit(3);
        });
        std::thread([&] { events.Handle(CTRL_CLOSE_EVENT); }).detach();
        // A handler that never holds the deletions off fails the test at the deadline.
        if (WaitForSingleObject(heldOff, 20000) != WAIT_OBJECT_0) std::_Exit(3);
        std::thread([&] {
          events.BreakRequested();  // waits for the handler's end
          err.Write("the run ended itself\n");
          std::_Exit(1);
        }).detach();
        SetEvent(goOn);
        // The handler ends the process; a process never ended fails the test at the deadline.
        Sleep(20000);
        std::_Exit(3);
      },
      testing::ExitedWithCode(kBreakStatus),
      testing::Not(testing::HasSubstr("the run ended itself")));
}

}  // namespace
}  // namespace tovrin
