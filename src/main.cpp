#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"
#include "driver/run.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace tovrin;
  const std::vector<Text> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A request for the usage text or the version is answered before the host is opened: no
  // terminal setting, speaker, drive or file is touched for it.
  if (const std::optional<std::string> answer = AnswerInsteadOfRun(arguments)) {
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return 0;
  }
  std::unique_ptr<Host> host = OpenHost();
  Program program(host->services());
  RunProgram(program, arguments);
  // The run has closed the list and handed the console back. The process ends here, without
  // destructors: the speaker's thread may still be inside a sound device that never answered,
  // and nothing may wait for it or pull its device away under it.
  std::fflush(nullptr);
  std::_Exit(0);
}
