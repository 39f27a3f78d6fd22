#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "driver/program.h"
#include "driver/run.h"

namespace tovrin {

// A whole program over the doubles: drive C present, started in C:\BBS.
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

  // The calls made to the file system, from the first whose text begins with prefix.
  std::vector<std::string> CallsNamed(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : files.calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

  RecordingConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  RecordingSpeaker speaker;
  MemoryDosFiles files;
  Services sys{console, keyboard, clock, speaker, files};
  Program program{sys};
};

class ProgramTest : public ::testing::Test, public ProgramRig {};

}  // namespace tovrin
