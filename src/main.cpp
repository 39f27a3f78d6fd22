#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace tovrin;
  PrepareProcess();
  const std::vector<Text> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The usage text, the version and a refused command line are answered before the host is
  // opened: no terminal setting, speaker, drive or file is touched for them.
  if (RequestOf(arguments) != CommandLineRequest::kRun &&
      RequestOf(arguments) != CommandLineRequest::kPreview) {
    std::unique_ptr<Console> out = OpenHostLog();
    std::unique_ptr<Console> err = OpenHostErrorLog();
    return AnswerInsteadOfRun(arguments, UsageOfThisHost(), *out, *err).value_or(0);
  }
  // The preview needs the host's files alone: no terminal setting, speaker or break key. Its
  // lines are read when it has ended: they go out many in one write.
  if (RequestOf(arguments) == CommandLineRequest::kPreview) {
    std::unique_ptr<DosFileSystem> files = OpenHostFiles();
    std::unique_ptr<Console> log = OpenHostLog(/*batched=*/true);
    const int status = PreviewProgram(*files, *log, stderr);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  const bool exitStatusWanted = ExitStatusWanted(HostSetting(kExitStatusSetting));
  std::unique_ptr<Host> host = OpenHost(exitStatusWanted ? kStatusBreak : kStatusClean);
  Program program(host->services());
  program.exitStatusWanted = exitStatusWanted;
  const int status = RunProgram(program, arguments);
  // The run has closed the list and handed the console back. The process ends here, without
  // destructors: the speaker's thread may still be inside a sound device that never answered,
  // and nothing may wait for it or pull its device away under it.
  std::fflush(nullptr);
  std::_Exit(status);
}
