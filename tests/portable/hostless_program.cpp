// The portable library without any host: this program links it with the doubles alone, and
// runs the program, its preview and its usage text over them. It fails to link when a portable
// file reaches for something only a host defines, and exits 1 when what it runs goes wrong.
#include <cstdio>
#include <string>
#include <vector>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "driver/command_line.h"
#include "driver/preview.h"
#include "driver/program.h"
#include "driver/run.h"
#include "support/scratch_file.h"

namespace {

using namespace tovrin;

int failures = 0;

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "hostless program: %s\n", what);
  ++failures;
}

void Tree(MemoryDosFiles& files) {
  files.AddDirectory("C:\\BBS");
  files.AddDirectory("C:\\AREA");
  files.SetCurrent("C:\\BBS");
  files.AddFile("C:\\AREA\\1.MSG", "one");
  files.AddFile("C:\\BBS\\TOVRIN.BBS", "C:\\AREA\r\nC:\\GONE\r\n");
}

}  // namespace

int main() {
  {
    MemoryDosFiles files;
    Tree(files);
    ScratchFile out;
    ScratchFile err;
    Expect(out.get() != nullptr && err.get() != nullptr, "no scratch files");
    if (out.get() != nullptr && err.get() != nullptr) {
      Expect(PreviewProgram(files, out.get(), err.get()) == 1, "the preview's status is not 1");
      Expect(files.Exists("C:\\AREA\\1.MSG"), "the preview deleted a file");
    }
  }
  {
    MemoryDosFiles files;
    Tree(files);
    RecordingConsole console;
    FakeKeyboard keyboard;
    ManualClock clock;
    RecordingSpeaker speaker;
    Services sys{console, keyboard, clock, speaker, files};
    Program program{sys};
    program.exitStatusWanted = true;
    Expect(RunProgram(program, {}) == 1, "the run's status is not 1");
    Expect(!files.Exists("C:\\AREA\\1.MSG"), "the run kept the message file");
  }
  {
    constexpr SettingHelp kSettings[] = {{"PORT_SETTING", "=1", "what it does"}};
    const std::string help = HelpText(HostUsage{kSettings, 30, "More in the port's manual.\n"});
    Expect(help.find("  PORT_SETTING=1              what it does\n") != std::string::npos,
           "the usage text lacks the host's setting");
    Expect(help.ends_with("More in the port's manual.\n"), "the usage text lacks its last line");
  }
  return failures == 0 ? 0 : 1;
}
