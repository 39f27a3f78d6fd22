#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/faulty_dos_files.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "driver/program.h"
#include "driver/run.h"

namespace tovrin {

// A whole program over the doubles: drive C present, started in C:\BBS. The program reaches
// the file system through faults, which records every call and fails those a test chooses.
struct ProgramRig {
  ProgramRig() {
    files.AddDirectory("C:\\BBS");
    files.SetCurrent("C:\\BBS");
  }

  void WriteList(const Text& contents, std::uint32_t attributes = 0) {
    files.AddFile("C:\\BBS\\TOVRIN.BBS", contents, attributes);
  }

  void RunTovrin(const std::vector<Text>& arguments = {}) { RunProgram(program, arguments); }

  // The screen's rows from the first, without trailing blanks, up to the last that holds text.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= Console::kRows; ++r) rows.push_back(console.Row(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  // The pauses so far in ticks, to a thousandth: whole-tick pauses compare exactly.
  std::vector<double> Pauses() const {
    std::vector<double> out;
    for (double ticks : clock.pausesInTicks) out.push_back(std::round(ticks * 1000) / 1000);
    return out;
  }

  // The calls made to the file system whose text begins with prefix, in order.
  std::vector<std::string> CallsNamed(const std::string& prefix) const {
    return faults.CallTexts(prefix);
  }

  RecordingConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  RecordingSpeaker speaker;
  MemoryDosFiles files;
  FaultyDosFiles faults{files};
  Services sys{console, keyboard, clock, speaker, faults};
  Program program{sys};
};

class ProgramTest : public ::testing::Test, public ProgramRig {};

}  // namespace tovrin
