#pragma once

#include "driver/program.h"
#include "platform/dos/dos_files.h"

namespace tovrin {

// Records the home directory, checks the list file and hands every directory line of it to
// the purge. A missing or empty list file, or a line without a word, ends the run.
void PurgeListedDirectories(Program& p);

}  // namespace tovrin
