#pragma once

#include <string>
#include <vector>

#include "doubles/event_log.h"
#include "doubles/fake_keyboard.h"
#include "doubles/faulty_dos_files.h"
#include "doubles/faulty_dos_host.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "driver/program.h"
#include "driver/run.h"

namespace tovrin {

// A whole program over the doubles with the file system behind a FaultyDosFiles and its
// primitives behind a FaultyDosHost, and every operation of console, clock, speaker, file
// system and generator in one event log. Drive C is present and the run starts in C:\BBS.
struct FaultRig {
  FaultRig() {
    memory.AddDirectory("C:\\BBS");
    memory.SetCurrent("C:\\BBS");
    memory.RouteThrough(host);
    console.events = &log;
    clock.events = &log;
    speaker.events = &log;
    files.events = &log;
    log.WatchRandom(sys.random);
  }

  void RunTovrin(const std::vector<Text>& arguments = {}) { RunProgram(program, arguments); }

  EventLog log;
  RecordingConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  RecordingSpeaker speaker;
  MemoryDosFiles memory;
  FaultyDosHost host{memory.host()};  // the primitives under the program's rules
  FaultyDosFiles files{memory};
  Services sys{console, keyboard, clock, speaker, files};
  Program program{sys};
};

}  // namespace tovrin
