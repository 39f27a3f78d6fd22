#pragma once

#include "platform/sound/speaker.h"

namespace tovrin {

// Sounds nothing; the caller's timing goes on as if it did.
class SilentSpeaker : public Speaker {
 public:
  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  void Close() override;
};

}  // namespace tovrin
