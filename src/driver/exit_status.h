#pragma once

#include <optional>
#include <string>

#include "driver/program.h"

namespace tovrin {

// The statuses a run ends with when the scheduler's setting asks for them; without it a run
// ends with kClean, whatever happened.
inline constexpr int kStatusClean = 0;     // no report
inline constexpr int kStatusReported = 1;  // a line or the list reported, or the output lost
inline constexpr int kStatusError = 2;     // the run ended on its "Error" line
inline constexpr int kStatusBreak = 3;     // a break ended the run

// The setting that asks for them.
inline constexpr char kExitStatusSetting[] = "TOVRIN_EXIT_STATUS";

// True when the setting's value asks for the statuses: set, not empty and not "0".
inline bool ExitStatusWanted(const std::optional<std::string>& value) {
  return value.has_value() && !value->empty() && *value != "0";
}

// The status of a run or a preview that has ended: a break, then the "Error" line, then a
// report, a line feed outside a CR LF in the list or lost output; else kStatusClean. A run
// ends with it when the setting asks for it; a preview always does, so that it tells the
// night's status before the night.
int RunStatus(const Program& p);

}  // namespace tovrin
