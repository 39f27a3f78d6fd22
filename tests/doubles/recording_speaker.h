#pragma once

#include <vector>

#include "platform/speaker.h"

namespace tovrin {

// Records every tone it is asked for; sounds none.
class RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    double hz;
    Duration length;
    ToneKind kind;
  };

  void StartTone(double hz, Duration length, ToneKind kind) override {
    tones.push_back({hz, length, kind});
    sounding = true;
  }
  void StopTone() override { sounding = false; }
  void Close() override {
    sounding = false;
    closed = true;
  }

  std::vector<Tone> tones;
  bool sounding = false;
  bool closed = false;
};

}  // namespace tovrin
