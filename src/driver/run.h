#pragma once

#include <vector>

#include "driver/program.h"
#include "platform/text.h"

namespace tovrin {

inline constexpr char kProgramName[] = "Tovrin";
inline constexpr char kProgramVersion[] = "1.00";
inline constexpr char kProgramNotice[] = "Deletes message files in listed areas";

// The whole run, from the identity texts to the end: start-up, title screen, the purge of every
// listed directory, the closing lines. arguments are the command line after the program's own
// name. Returns once the run has ended, whichever way, with the process's exit status: 0, or,
// when p.exitStatusWanted, the status of how the run went (RunStatus, exit_status.h).
int RunProgram(Program& p, const std::vector<Text>& arguments);

// Clears the screen and shows the title line in yellow, then pauses 1 second.
void ShowBanner(Program& p);
// Shows the thanks line and the notice in yellow, pauses 1 second, sets grey.
void ShowFarewell(Program& p);
// Ends the run from anywhere: unwinds to RunProgram, which closes the open file, silences the
// speaker and hands the terminal back.
[[noreturn]] void EndRun(Program& p);

}  // namespace tovrin
