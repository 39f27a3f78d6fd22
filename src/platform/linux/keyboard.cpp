#include "platform/linux/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include "platform/linux/signals.h"

namespace tovrin {

bool LinuxKeyboard::BreakRequested() { return signals::BreakRequested(); }

void LinuxKeyboard::DiscardTypedKeys() {
  if (isatty(STDIN_FILENO) != 1) return;
  signals::TerminalCall call;
  if (signals::InForeground(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace tovrin
