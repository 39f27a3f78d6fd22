#pragma once

#include "platform/screen/console.h"

namespace tovrin {

// A keyboard whose break request a test sets (directly, or from ManualClock::onSleep to break
// during a pause), counting how often typed keys were discarded.
class FakeKeyboard : public Keyboard {
 public:
  bool BreakRequested() override { return breakRequested; }
  void DiscardTypedKeys() override { ++discards; }

  bool breakRequested = false;
  int discards = 0;
};

}  // namespace tovrin
