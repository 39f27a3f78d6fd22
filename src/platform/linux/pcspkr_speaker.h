#pragma once

#include <memory>
#include <string>

#include "platform/sound/speaker.h"

namespace tovrin {

// Where Linux's PC speaker driver (pcspkr) offers its input device.
inline constexpr const char* kPcSpeakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

// The value a virtual console's tone request (KIOCSOUND) takes for hz: the PC timer's divisor
// 1,193,180 / hz, to the nearest whole; 0, silence, for what the speaker cannot make (below
// 20 Hz, above 20,000 Hz, not a number).
unsigned long ConsoleToneDivisor(double hz);
// The value an input device's sound event (SND_TONE) takes for hz: hz to the nearest whole; 0,
// silence, for what the speaker cannot make.
int InputDeviceTone(double hz);

// The PC speaker's own tone generator, switched on and off; it sounds beeps and notes alike.
// Reached either through an input device that takes sound events (the frequency in Hz, 0 for
// silence) or through a Linux virtual console's tone request (the timer divisor
// 1,193,180 / Hz, 0 for silence). Write errors are ignored: the speaker is then silent. While
// it is open, a signal that ends or stops the process silences it (signals.h).
class PcSpeaker : public Speaker {
 public:
  // Opens the input device at path for writing, without waiting (a FIFO nobody reads cannot
  // be opened). Only an input device that says it makes tones (EV_SND, SND_TONE) is a PC
  // speaker, or a FIFO (a listener that reads the events); anything else, a plain file or a
  // terminal or another device, is not, and gives nullptr, as does a path that cannot be
  // opened.
  static std::unique_ptr<PcSpeaker> OpenInputDevice(const std::string& path);
  // Uses the virtual console behind consoleFd (which stays the caller's); nullptr when it is no
  // virtual console or refuses the tone request.
  static std::unique_ptr<PcSpeaker> OpenConsole(int consoleFd);

  ~PcSpeaker() override;
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  // Silences the speaker and closes the device.
  void Close() override;

 private:
  enum class Route { kInputDevice, kConsole };
  PcSpeaker(int fd, Route route);
  void Sound(double hz);

  int fd_;
  Route route_;
};

}  // namespace tovrin
