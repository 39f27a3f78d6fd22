#include "driver/run.h"

#include <algorithm>
#include <exception>

#include "driver/command_line.h"
#include "driver/error_trap.h"
#include "driver/exit_status.h"
#include "driver/run_log.h"
#include "list/purge_listed_directories.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

bool AsksForSound(const Text& tail) {
  return std::any_of(tail.begin(), tail.end(), [](char c) { return LowerAscii(c) == 's'; });
}

// Something went wrong outside every fallible step: the run still ends the one way, through
// the "Error" line.
void EndOutsideEveryStep(Program& p, const Failure& failure) {
  try {
    ShowUncaughtFailure(p, failure);
  } catch (const RunEnded&) {
  }
}

// What every way out of the run does last.
void CloseRun(Program& p) {
  p.sys.files.CloseFile();
  p.sys.speaker.Close();
  p.sys.console.Close();
}

}  // namespace

int RunProgram(Program& p, const std::vector<Text>& arguments) {
  // A run that nobody else watches keeps its log.
  RunLog log(p);
  if (p.observer == &NoObserver()) {
    p.observer = &log;
    p.sys.files.Account(&log);
  }
  try {
    p.nameText = kProgramName;
    p.versionText = kProgramVersion;
    p.noticeText = kProgramNotice;
    if (AsksForSound(CommandTail(arguments))) p.soundEnabled = 1;
    SeedRandom(p.sys, ClockSeconds(p.sys));
    // The drives must be known before anything is shown; a broken installation stops here,
    // before the trap is installed, with the "Error" line.
    Attempt(p, [&] { p.sys.files.Start(); });
    p.trapInstalled = true;
    // A preview shows neither the title nor the closing lines.
    if (p.observer->ShowsTitleAndClosing()) ShowBanner(p);
    PurgeListedDirectories(p);
    p.observer->ListRead();
    if (p.observer->ShowsTitleAndClosing()) ShowFarewell(p);
    EndRun(p);
  } catch (const RunEnded&) {
  } catch (const Failure& failure) {
    EndOutsideEveryStep(p, failure);
  } catch (const std::exception& e) {
    EndOutsideEveryStep(p, Failure{FailureCode::kGeneralFailure, e.what()});
  }
  p.observer->RunOver();
  if (p.observer == &log) {
    p.sys.files.Account(nullptr);
    p.observer = &NoObserver();
  }
  CloseRun(p);
  return p.exitStatusWanted ? RunStatus(p) : kStatusClean;
}

void ShowBanner(Program& p) {
  SetTextColour(p.sys, 14);
  ClearScreen(p.sys);
  PrintText(p.sys, "  " + p.nameText + " " + p.versionText + " * " + p.noticeText);
  NewLine(p.sys);
  NewLine(p.sys);
  Pause(p.sys, 1);
}

void ShowFarewell(Program& p) {
  SetTextColour(p.sys, 14);
  NewLine(p.sys);
  PrintText(p.sys, "Thank you for using ");
  PrintText(p.sys, p.nameText);
  PrintText(p.sys, " v");
  PrintText(p.sys, p.versionText);
  NewLine(p.sys);
  PrintText(p.sys, p.noticeText);
  NewLine(p.sys);
  Pause(p.sys, 1);
  SetTextColour(p.sys, 7);
}

void EndRun(Program&) { throw RunEnded{}; }

}  // namespace tovrin
