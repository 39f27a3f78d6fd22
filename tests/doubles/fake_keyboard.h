#pragma once

#include "platform/screen/console.h"

namespace tovrin {

// A keyboard whose break request a test sets (directly, or from ManualClock::onSleep to break
// during a pause), counting how often typed keys were discarded.
class FakeKeyboard : public Keyboard {
 public:
  bool BreakRequested() override { return breakRequested; }
  Text BreakCause() const override { return breakRequested ? breakCause : Text(); }
  void DiscardTypedKeys() override { ++discards; }

  bool breakRequested = false;
  Text breakCause = "SIGTERM";  // what BreakCause tells once a break is requested
  int discards = 0;
};

}  // namespace tovrin
