#pragma once

#include <exception>
#include <utility>

#include "driver/program.h"
#include "platform/failure.h"

namespace tovrin {

// Shows a failed step's report: listLine as a bad directory, in white, then a 2 s pause.
void ReportBadDirectory(Program& p);

// The trap's one way in: reports the failure, or, when the trap cannot take it (not yet
// installed, or a report is running), shows the "Error" line and ends the run.
void TakeFailure(Program& p, const Failure& failure);

// A failure the trap cannot take: one grey "Error" line naming it, and the run ends.
[[noreturn]] void ShowUncaughtFailure(Program& p, const Failure& failure);

// Runs one fallible step. True when it completed; false when it failed, in which case the
// failure has been taken by the trap and the caller goes on with whatever follows the step.
template <typename Step>
bool Attempt(Program& p, Step&& step) {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const Failure& failure) {
    TakeFailure(p, failure);
  } catch (const std::exception& e) {
    TakeFailure(p, Failure{FailureCode::kGeneralFailure, e.what()});
  }
  return false;
}

}  // namespace tovrin
