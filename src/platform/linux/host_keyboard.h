#pragma once

#include "platform/console.h"

namespace tovrin {

// The break request from the host's signals: Ctrl+C (SIGINT), SIGTERM and SIGHUP set it
// instead of ending the process, and SIGPIPE and SIGXFSZ are ignored, so that a closed or full
// output ends nothing.
// One of the three that the process was started with ignored (nohup ignores SIGHUP) stays
// ignored and breaks nothing. Installs every handler of the process (host_signals.h).
// The handlers stay installed for the rest of the process, so a signal that comes after the
// run has finished is simply not acted on.
class HostKeyboard : public Keyboard {
 public:
  // Installs the handlers and clears the break request.
  HostKeyboard();
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;

  bool BreakRequested() override;
  // Throws away input typed on the terminal of standard input while the process is in its
  // foreground (keys typed while it runs in the background are the shell's); nothing when it
  // is no terminal.
  void DiscardTypedKeys() override;
};

}  // namespace tovrin
