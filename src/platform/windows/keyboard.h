#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "platform/screen/console.h"
#include "platform/screen/log_writer.h"
#include "platform/windows/deletion_guard.h"

namespace tovrin {

// What the console's control events do to a run, from the moment the host installs them
// (InstallConsoleEvents) for the rest of the process.
//
// - Ctrl+C and Ctrl+Break set the break request, and the handler returns at once: the run acts
//   on it at its next text.
// - Closing the console window, a logoff and a shutdown set it too, and let the line under way
//   finish: Windows ends the process soon after the handler returns (about 5 seconds after a
//   close), so the handler waits up to the limit for the run to act on the break and end itself.
//   Past the limit it waits until no file is being deleted (deletion_guard.h), writes the log's
//   last line, which says that the line above was not finished, and ends the process with the
//   break's status.
// - A logoff ends the run only when the process belongs to the interactive session: Windows
//   tells it also to processes of other sessions (a task run whether a user is logged on or
//   not), and does not say which user logs off.
class ConsoleEvents {
 public:
  // How long a close, logoff or shutdown lets the line under way go on: safely under the time
  // Windows gives a handler.
  static constexpr std::chrono::milliseconds kLineLimit{3000};

  static_assert(kLineLimit < std::chrono::seconds(5), "Windows ends a closed console's process");

  // breakStatus: the status the process ends with past the limit. interactive: the process
  // belongs to the interactive session. log: where the last line goes past the limit; nothing
  // is written without one. holdOffDeletions: waits until no file is being deleted and keeps
  // any other from beginning.
  ConsoleEvents(std::chrono::milliseconds limit, int breakStatus, bool interactive, LogSink* log,
                std::function<void()> holdOffDeletions = HoldOffDeletions)
      : limit_(limit),
        breakStatus_(breakStatus),
        interactive_(interactive),
        log_(log),
        holdOffDeletions_(std::move(holdOffDeletions)) {}
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  // The handler for event (CTRL_C_EVENT, ...), called on a thread of Windows' own. True when the
  // event is handled; a close, logoff or shutdown that the run is acting on never returns.
  bool Handle(unsigned long event);

  // True once a break has been requested; from then on the run is acting on it, and a handler
  // waiting for the line to finish leaves the end to the run. Called by the run's thread only.
  bool BreakRequested();
  // What asked for the break: "Ctrl+C", "Ctrl+Break", "a closed console", "a logoff" or "a
  // shutdown"; empty before one came.
  const char* Cause() const;

 private:
  enum State : int { kRunning, kRequested, kActedOn, kTakenOver };

  // A close, logoff or shutdown: the line under way may finish within the limit.
  static const char* CauseOf(unsigned long event);
  // Notes the break's event, unless one came first.
  void Request(unsigned long event);
  void EndAfterTheLine(unsigned long event);

  std::chrono::milliseconds limit_;
  int breakStatus_;
  bool interactive_;
  LogSink* log_;
  std::function<void()> holdOffDeletions_;
  std::atomic<int> state_{kRunning};
  std::atomic<unsigned long> event_{~0ul};  // the event that asked for the break
};

// True when the process belongs to the interactive session: a session of a user (not session 0)
// and the interactive window station.
bool InInteractiveSession();

// Installs events as the process's console control handler. Called when a run opens the host,
// never for the usage text or the preview, which end at a break as any program does.
void InstallConsoleEvents(ConsoleEvents& events);

// The break request of the installed events (Ctrl+C, Ctrl+Break, a closed console, a logoff, a
// shutdown). A Ctrl+C the process was started with ignored stays ignored.
class WindowsKeyboard : public Keyboard {
 public:
  explicit WindowsKeyboard(ConsoleEvents& events) : events_(events) {}
  WindowsKeyboard(const WindowsKeyboard&) = delete;
  WindowsKeyboard& operator=(const WindowsKeyboard&) = delete;

  bool BreakRequested() override { return events_.BreakRequested(); }
  Text BreakCause() const override { return events_.Cause(); }
  // Throws away the console's pending input events; nothing when input is no console.
  void DiscardTypedKeys() override;

 private:
  ConsoleEvents& events_;
};

}  // namespace tovrin
