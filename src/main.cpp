#include <unistd.h>

#include <vector>

#include "driver/program.h"
#include "driver/run.h"
#include "platform/host_clock.h"
#include "platform/host_dos_files.h"
#include "platform/host_environment.h"
#include "platform/host_keyboard.h"
#include "platform/speaker_choice.h"
#include "platform/terminal_console.h"

int main(int argc, char** argv) {
  using namespace tovrin;
  HostKeyboard keyboard;  // first, so that a break from now on is a request, not an abrupt end
  std::unique_ptr<TerminalConsole> console = TerminalConsole::ForStandardOutput();
  HostClock clock;
  std::unique_ptr<Speaker> speaker =
      ChooseSpeaker(HostEnvironment, STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
  HostDosFiles files(HostEnvironment);
  Services services{*console, keyboard, clock, *speaker, files};
  Program program(services);
  RunProgram(program, std::vector<Text>(argv + (argc > 0 ? 1 : 0), argv + argc));
  return 0;
}
