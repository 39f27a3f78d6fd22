#include "platform/host.h"

#include <unistd.h>

#include "platform/environment.h"
#include "platform/linux/clock.h"
#include "platform/linux/console.h"
#include "platform/linux/dos_host.h"
#include "platform/linux/environment.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/settings.h"
#include "platform/linux/signals.h"
#include "platform/linux/speaker_choice.h"
#include "platform/sound/deferred_speaker.h"
#include "platform/sound/speaker_thread.h"

namespace tovrin {
namespace {

// The process's handlers, installed first, so that a break from now on is a request, not an
// abrupt end, and the terminal is handed back whatever ends the process.
struct SignalHandlers {
  SignalHandlers() { signals::Install(); }
};

class LinuxHost : public Host {
 public:
  Services& services() override { return services_; }

 private:
  SignalHandlers handlers_;
  LinuxKeyboard keyboard_;
  std::unique_ptr<Console> console_ = OpenConsole(STDOUT_FILENO, LinuxEnvironment);
  LinuxClock clock_;
  // The speaker is chosen, and its device opened, when the first tone is due, on the speaker's
  // own thread: a device that never answers holds up nothing but that thread.
  SpeakerThread speaker_{
      std::make_unique<DeferredSpeaker>([outputIsTerminal = isatty(STDOUT_FILENO) == 1] {
        return ChooseSpeaker(LinuxEnvironment, STDOUT_FILENO, outputIsTerminal);
      }),
      signals::StartWithoutSignals, signals::SilencePcSpeaker};
  LinuxDosFiles files_{LinuxEnvironment};
  Services services_{*console_, keyboard_, clock_, speaker_, files_};
};

}  // namespace

void PrepareProcess() { signals::IgnoreOutputSignals(); }

std::unique_ptr<Host> OpenHost(int) { return std::make_unique<LinuxHost>(); }

std::unique_ptr<Console> OpenHostLog(bool batched) {
  return OpenLog(STDOUT_FILENO, LinuxEnvironment, batched);
}

std::unique_ptr<Console> OpenHostErrorLog() { return OpenLog(STDERR_FILENO, LinuxEnvironment); }

std::unique_ptr<DosFileSystem> OpenHostFiles() {
  return std::make_unique<LinuxDosFiles>(LinuxEnvironment);
}

std::optional<std::string> HostSetting(const std::string& name) { return LinuxEnvironment(name); }

const HostUsage& UsageOfThisHost() { return kLinuxUsage; }

}  // namespace tovrin
