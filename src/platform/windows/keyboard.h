#pragma once

#include "platform/screen/console.h"

namespace tovrin {

// The break request from the console: Ctrl+C and Ctrl+Break set it, and the handler returns
// at once. Closing the console window, logging off and shutting down end the process as Windows
// ends it, but only once no file is being deleted (see deletion_guard.h). A Ctrl+C the process
// was started with ignored stays ignored. The handler stays installed for the rest of the
// process.
class WindowsKeyboard : public Keyboard {
 public:
  // Installs the handler and clears the break request.
  WindowsKeyboard();
  WindowsKeyboard(const WindowsKeyboard&) = delete;
  WindowsKeyboard& operator=(const WindowsKeyboard&) = delete;

  bool BreakRequested() override;
  // Throws away the console's pending input events; nothing when input is no console.
  void DiscardTypedKeys() override;
};

}  // namespace tovrin
