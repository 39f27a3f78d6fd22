#pragma once

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/event_log.h"

#include "platform/sound/speaker.h"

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
    if (events != nullptr) {
      std::ostringstream tone;
      tone << "Tone " << std::fixed << std::setprecision(1) << hz
           << (kind == ToneKind::kBeep ? " beep" : " note");
      events->Add(tone.str());
    }
  }
  void StopTone() override {
    sounding = false;
    if (events != nullptr) events->Add("StopTone");
  }
  void Close() override {
    sounding = false;
    closed = true;
    if (events != nullptr) events->Add("CloseSpeaker");
  }

  std::vector<Tone> tones;
  bool sounding = false;
  bool closed = false;
  // When set, every operation also goes there: "Tone 799.7 beep" (Hz to a tenth), "Tone 132.0
  // note", "StopTone", "CloseSpeaker".
  EventLog* events = nullptr;
};

}  // namespace tovrin
