/*
 * Carries out the program's requests for text, sound, time and random numbers on the devices held
 * in Services. Sounds flush the console, start a tone, sleep on the shared clock and then stop the
 * tone, so the clock and not the speaker decides how long it lasts. The flags for a played note
 * and a taken break stay in Services between calls.
 */
#include "platform/services.h"

#include <algorithm>
#include <cmath>

#include "platform/failure.h"

namespace tovrin {

long PauseTicks(double seconds) { return std::lround(seconds * kTicksPerSecond); }

double NoteFrequency(int noteNumber) {
  static constexpr double kOctaveZero[12] = {66.0, 70.1, 74.2,  78.4,  82.5,  88.0,
                                             93.5, 99.0, 104.5, 110.0, 116.7, 123.7};
  // Out-of-range notes are clamped to 1 to 84. Note 13 gives n = 12: entry 0, doubled once, so
  // 66.0 becomes 132 Hz.
  const int n = std::clamp(noteNumber, 1, 84) - 1;
  return std::ldexp(kOctaveZero[n % 12], n / 12);
}

void SetTextColour(Services& s, int colour) { s.console.SetTextColour(colour); }

void ClearScreen(Services& s) { s.console.ClearScreen(); }

void PrintText(Services& s, const Text& text) {
  if (s.keyboard.BreakRequested()) {
    s.keyboard.DiscardTypedKeys();
    // Set before the throw, so that it already holds when RunEnded is caught.
    s.breakTaken = true;
    throw RunEnded{};
  }
  s.console.PrintText(text);
}

void NewLine(Services& s) { s.console.NewLine(); }

void SetLinePriority(Services& s, LinePriority priority) { s.console.SetLinePriority(priority); }

void Pause(Services& s, double seconds) {
  s.console.Flush();
  s.clock.Sleep(TicksToDuration(static_cast<double>(PauseTicks(seconds))));
}

void Beep(Services& s) {
  s.console.Flush();
  const Duration tone = TicksToDuration(kBeepToneTicks);
  s.speaker.StartTone(kBeepHz, tone, ToneKind::kBeep);
  s.clock.Sleep(tone);
  s.speaker.StopTone();
  // The other 3.5 ticks pass in silence, which makes 8 in all.
  s.clock.Sleep(TicksToDuration(kBeepTotalTicks - kBeepToneTicks));
}

void PlayNote(Services& s, int noteNumber) {
  // 120 quarter notes a minute: a quarter lasts 0.5 s, a sixteenth 0.125 s.
  const double length = s.notePlayed ? 0.125 : 0.5;
  s.notePlayed = true;
  s.console.Flush();
  // A quarter gives 437,500,000 ns, a sixteenth 109,375,000 ns.
  const Duration sound(std::llround(length * 7.0 / 8.0 * 1e9));
  s.speaker.StartTone(NoteFrequency(noteNumber), sound, ToneKind::kNote);
  s.clock.Sleep(sound);
  s.speaker.StopTone();
}

void SeedRandom(Services& s, double seed) { s.random.Seed(seed); }

double RandomFraction(Services& s) { return s.random.Fraction(); }

double ClockSeconds(Services& s) {
  const double ticks = std::floor(DurationToTicks(s.clock.SinceMidnight()));
  return ticks * 65536.0 / 1193180.0;
}

}  // namespace tovrin
