#include <csignal>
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
#ifdef SIGPIPE
  // A closed output is a write that fails, never the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  // So is an output that reaches the file size limit.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::vector<Text> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The usage text, the version and a refused command line are answered before the host is
  // opened: no terminal setting, speaker, drive or file is touched for them.
  if (const std::optional<int> status =
          AnswerInsteadOfRun(arguments, UsageOfThisHost(), stdout, stderr)) {
    return *status;
  }
  // The preview needs the host's files alone: no terminal setting, speaker or break key.
  if (RequestOf(arguments) == CommandLineRequest::kPreview) {
    std::unique_ptr<DosFileSystem> files = OpenHostFiles();
    const int status = PreviewProgram(*files, stdout, stderr);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  std::unique_ptr<Host> host = OpenHost();
  Program program(host->services());
  program.exitStatusWanted = ExitStatusWanted(HostSetting(kExitStatusSetting));
  const int status = RunProgram(program, arguments);
  // The run has closed the list and handed the console back. The process ends here, without
  // destructors: the speaker's thread may still be inside a sound device that never answered,
  // and nothing may wait for it or pull its device away under it.
  std::fflush(nullptr);
  std::_Exit(status);
}
