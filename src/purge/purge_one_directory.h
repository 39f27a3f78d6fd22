#pragma once

#include "driver/program.h"

namespace tovrin {

// The message files of a listed directory.
inline constexpr char kMessagePattern[] = "*.MSG";

// Purges the directory of the current list line: enters it, shows whether it holds message
// files, deletes them (with a note when sound is on) and returns to the home directory.
void PurgeOneDirectory(Program& p);

}  // namespace tovrin
