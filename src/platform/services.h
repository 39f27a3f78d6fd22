#pragma once

#include "platform/clock.h"
#include "platform/dos/dos_files.h"
#include "platform/random.h"
#include "platform/screen/console.h"
#include "platform/sound/speaker.h"
#include "platform/text.h"

namespace tovrin {

// Everything the program reaches outside itself, and the little state the screen, speaker and
// generator services keep between calls.
struct Services {
  Services(Console& console_, Keyboard& keyboard_, Clock& clock_, Speaker& speaker_,
           DosFileSystem& files_)
      : console(console_), keyboard(keyboard_), clock(clock_), speaker(speaker_), files(files_) {}

  Console& console;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  DosFileSystem& files;

  Random random;
  bool notePlayed = false;  // the first note is a quarter, every later one a sixteenth
  bool breakTaken = false;  // a break ended the run at a text
};

// Ticks a pause of seconds lasts: seconds times the tick rate, to the nearest whole tick.
long PauseTicks(double seconds);
// The frequency of note 1 to 84: twelve steps an octave from 66 Hz, seven octaves.
double NoteFrequency(int noteNumber);

inline constexpr double kBeepHz = 1193180.0 / 1492.0;
inline constexpr double kBeepToneTicks = 4.5;
inline constexpr double kBeepTotalTicks = 8.0;

void SetTextColour(Services& s, int colour);
void ClearScreen(Services& s);
// Shows text, unless the user asked for a break since the last call: then it shows nothing,
// discards typed keys and ends the run (raises RunEnded).
void PrintText(Services& s, const Text& text);
void NewLine(Services& s);
void SetLinePriority(Services& s, LinePriority priority);
// Waits seconds (0 to 86,400) times the tick rate, rounded to whole ticks; never cut short.
void Pause(Services& s, double seconds);
// The beep tone for 4.5 ticks; returns 8 ticks after it began.
void Beep(Services& s);
// Note noteNumber (1 to 84) for 7/8 of the note length, then silence for the rest; a quarter
// at 120 a minute for the first note of a run, a sixteenth for every later one.
void PlayNote(Services& s, int noteNumber);
void SeedRandom(Services& s, double seed);
double RandomFraction(Services& s);
// Seconds since midnight, counted in whole ticks.
double ClockSeconds(Services& s);

}  // namespace tovrin
