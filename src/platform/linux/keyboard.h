#pragma once

#include "platform/screen/console.h"

namespace tovrin {

// The break request from the host's signals, once the handlers are installed (signals.h, which
// the host does when a run opens it): Ctrl+C (SIGINT), SIGTERM and SIGHUP set it instead of
// ending the process. One of the three that the process was started with ignored (nohup ignores
// SIGHUP) stays ignored and breaks nothing. The handlers stay installed for the rest of the
// process, so a signal that comes after the run has finished is simply not acted on.
class LinuxKeyboard : public Keyboard {
 public:
  LinuxKeyboard() = default;
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  bool BreakRequested() override;
  // The first break signal's name: "SIGINT" (Ctrl+C), "SIGTERM" or "SIGHUP".
  Text BreakCause() const override;
  // Throws away input typed on the terminal of standard input while the process is in its
  // foreground (keys typed while it runs in the background are the shell's); nothing when it
  // is no terminal.
  void DiscardTypedKeys() override;
};

}  // namespace tovrin
