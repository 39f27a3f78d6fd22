/*
 * Reports the break state that the signal handlers record and discards unread terminal input,
 * holding no state itself.
 */
#include "platform/linux/keyboard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/signals.h"

namespace tovrin {

bool LinuxKeyboard::BreakRequested() { return signals::BreakRequested(); }

Text LinuxKeyboard::BreakCause() const {
  switch (signals::BreakSignal()) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return {};
  }
}

void LinuxKeyboard::DiscardTypedKeys() {
  if (isatty(STDIN_FILENO) != 1) return;
  signals::TerminalCall call;
  // tcflush from a background process raises SIGTTOU; call keeps it blocked in case the foreground
  // changes after this check.
  if (signals::InForeground(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace tovrin
