#include "platform/windows/keyboard.h"

#include <windows.h>

#include <atomic>

#include "platform/windows/deletion_guard.h"

namespace tovrin {

namespace {

std::atomic<bool> breakRequested{false};

// Windows calls this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakRequested.store(true);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Windows ends the process once this returns: not while a file is being deleted.
      HoldOffDeletions();
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

WindowsKeyboard::WindowsKeyboard() {
  breakRequested.store(false);
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

bool WindowsKeyboard::BreakRequested() { return breakRequested.load(); }

void WindowsKeyboard::DiscardTypedKeys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);
  }
}

}  // namespace tovrin
