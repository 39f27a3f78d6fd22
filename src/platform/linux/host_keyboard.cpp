/*
 * Break requests come from host_signals, installed at construction; discarding keys touches only a
 * terminal on standard input.
 */
#include "platform/linux/host_keyboard.h"

#include <termios.h>
#include <unistd.h>

#include "platform/linux/host_signals.h"

namespace tovrin {

HostKeyboard::HostKeyboard() { host_signals::Install(); }

bool HostKeyboard::BreakRequested() { return host_signals::BreakRequested(); }

void HostKeyboard::DiscardTypedKeys() {
  if (isatty(STDIN_FILENO) != 1) return;
  host_signals::TerminalCall call;
  // From a background process group, tcflush can raise SIGTTOU, which stops the process by
  // default.
  if (host_signals::InForeground(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace tovrin
