#pragma once

#include "driver/program.h"

namespace tovrin {

// The list file, looked for in the directory the run starts in.
inline constexpr char kListFileName[] = "TOVRIN.BBS";

// Records the home directory, checks the list file and hands every directory line of it to
// the purge. A missing or empty list file, or a line without a word, ends the run.
void PurgeListedDirectories(Program& p);

}  // namespace tovrin
