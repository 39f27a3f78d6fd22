#pragma once

#include "platform/sound/speaker.h"

namespace tovrin {

// The terminal's bell: one BEL written to fd (standard output) for every beep; notes are
// silent. Only a terminal gets the bell: when fd is a pipe or a file, nothing is ever written.
// A write that fails is ignored. The descriptor is not closed.
class BellSpeaker : public Speaker {
 public:
  explicit BellSpeaker(int fd);

  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  void Close() override;

 private:
  int fd_;
  bool terminal_;
  bool closed_ = false;
};

}  // namespace tovrin
