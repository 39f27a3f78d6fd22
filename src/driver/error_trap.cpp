/*
 * Turns a Failure into screen output in one of two ways: a report on the current list line, after
 * which the caller goes on, or an "Error" line that ends the run. The reportRunning flag decides
 * between them while a report is being printed, so a failure inside a report never starts a second
 * one.
 */
#include "driver/error_trap.h"

#include <string>

#include "driver/run.h"

namespace tovrin {
void ShowUncaughtFailure(Program& p, const Failure& failure) {
  p.endedOnError = true;
  SetTextColour(p.sys, 7);
  NewLine(p.sys);
  SetLinePriority(p.sys, LinePriority::kError);
  Text line = "Error " + std::to_string(failure.Number());
  if (!failure.where.empty()) line += " " + failure.where;
  PrintText(p.sys, line);
  EndRun(p);
}

void ReportBadDirectory(Program& p) {
  p.reportRunning = true;
  p.reported = true;
  p.observer->FilesMet();
  SetTextColour(p.sys, 15);
  SetLinePriority(p.sys, LinePriority::kWarning);
  PrintText(p.sys, p.listLine + " doesn't appear to be a valid directory.");
  NewLine(p.sys);
  PrintText(p.sys, "Please make sure your directories are properly named in your TOVRIN.BBS file.");
  NewLine(p.sys);
  p.observer->ReportShown();
  SetLinePriority(p.sys, LinePriority::kInfo);
  NewLine(p.sys);
  Pause(p.sys, 2);
  p.reportRunning = false;
}

void TakeFailure(Program& p, const Failure& failure) {
  // ShowUncaughtFailure does not return, so what follows runs only with the trap installed and no
  // report under way.
  if (!p.trapInstalled || p.reportRunning) ShowUncaughtFailure(p, failure);
  p.observer->FailureTaken(failure);
  try {
    ReportBadDirectory(p);
  } catch (const Failure& during) {
    ShowUncaughtFailure(p, during);
  }
}

}  // namespace tovrin
