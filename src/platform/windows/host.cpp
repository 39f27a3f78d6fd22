#include "platform/host.h"

#include <windows.h>

#include "platform/sound/deferred_speaker.h"
#include "platform/sound/speaker_thread.h"
#include "platform/windows/clock.h"
#include "platform/windows/console.h"
#include "platform/windows/dos_host.h"
#include "platform/windows/environment.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/settings.h"
#include "platform/windows/speaker_choice.h"

namespace tovrin {
namespace {

class WindowsHost : public Host {
 public:
  explicit WindowsHost(int breakStatus)
      : events_(ConsoleEvents::kLineLimit, breakStatus, InInteractiveSession(),
                IsConsoleOutput() ? nullptr : &log_) {}

  Services& services() override { return services_; }

 private:
  static bool IsConsoleOutput() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }

  // Where the handler writes the log's last line, when it has to end the run itself.
  WindowsLogSink log_{GetStdHandle(STD_OUTPUT_HANDLE)};
  ConsoleEvents events_;
  WindowsKeyboard keyboard_{events_};
  // The handler installed first, so that a break from now on is a request.
  std::unique_ptr<Console> console_ =
      (InstallConsoleEvents(events_),
       OpenConsole(GetStdHandle(STD_OUTPUT_HANDLE), WindowsEnvironment));
  WindowsClock clock_;
  // The speaker is chosen, and its device opened, when the first tone is due, on the speaker's
  // own thread: a device that never answers holds up nothing but that thread.
  SpeakerThread speaker_{
      std::make_unique<DeferredSpeaker>([] { return ChooseSpeaker(WindowsEnvironment); })};
  WindowsDosFiles files_{WindowsEnvironment};
  Services services_{*console_, keyboard_, clock_, speaker_, files_};
};

}  // namespace

void PrepareProcess() {
  // A drive without a medium must be a drive that is not ready, never a dialog box that holds
  // up an unattended run.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
}

std::unique_ptr<Host> OpenHost(int breakStatus) {
  return std::make_unique<WindowsHost>(breakStatus);
}

std::unique_ptr<Console> OpenHostLog(bool batched) {
  return OpenLog(GetStdHandle(STD_OUTPUT_HANDLE), WindowsEnvironment, batched);
}

std::unique_ptr<Console> OpenHostErrorLog() {
  return OpenLog(GetStdHandle(STD_ERROR_HANDLE), WindowsEnvironment);
}

std::unique_ptr<DosFileSystem> OpenHostFiles() {
  return std::make_unique<WindowsDosFiles>(WindowsEnvironment);
}

std::optional<std::string> HostSetting(const std::string& name) { return WindowsEnvironment(name); }

const HostUsage& UsageOfThisHost() { return kWindowsUsage; }

}  // namespace tovrin
