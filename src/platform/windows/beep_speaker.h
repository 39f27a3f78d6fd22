#pragma once

#include <thread>

#include "platform/speaker.h"

namespace tovrin {

// Windows' Beep: the tone of each beep and note for its length, sounded on a thread of its own
// because Beep returns only when the tone has ended. A tone cannot be cut short; the next one,
// and Close, wait for it. A Beep that fails is silent.
class BeepSpeaker : public Speaker {
 public:
  BeepSpeaker() = default;
  ~BeepSpeaker() override;
  BeepSpeaker(const BeepSpeaker&) = delete;
  BeepSpeaker& operator=(const BeepSpeaker&) = delete;

  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  void Close() override;

 private:
  std::thread tone_;
  bool closed_ = false;
};

}  // namespace tovrin
