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

// A drive without a medium must be a drive that is not ready, never a dialog box that holds
// up an unattended run.
struct CriticalErrorsFail {
  CriticalErrorsFail() { SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS); }
};

class WindowsHost : public Host {
 public:
  Services& services() override { return services_; }

 private:
  CriticalErrorsFail errorMode_;
  // The keyboard before the console, so that a break from now on is a request.
  WindowsKeyboard keyboard_;
  std::unique_ptr<WindowsConsole> console_ = WindowsConsole::ForStandardOutput(WindowsEnvironment);
  WindowsClock clock_;
  // The speaker is chosen, and its device opened, when the first tone is due, on the speaker's
  // own thread: a device that never answers holds up nothing but that thread.
  SpeakerThread speaker_{
      std::make_unique<DeferredSpeaker>([] { return ChooseSpeaker(WindowsEnvironment); })};
  WindowsDosFiles files_{WindowsEnvironment};
  Services services_{*console_, keyboard_, clock_, speaker_, files_};
};

}  // namespace

std::unique_ptr<Host> OpenHost() { return std::make_unique<WindowsHost>(); }

std::unique_ptr<DosFileSystem> OpenHostFiles() {
  // A drive without a medium is a drive that is not ready, never a dialog box.
  static const CriticalErrorsFail errorMode;
  return std::make_unique<WindowsDosFiles>(WindowsEnvironment);
}

std::optional<std::string> HostSetting(const std::string& name) { return WindowsEnvironment(name); }

const HostUsage& UsageOfThisHost() { return kWindowsUsage; }

}  // namespace tovrin
