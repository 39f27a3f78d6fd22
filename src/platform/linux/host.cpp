#include "platform/host.h"

#include <unistd.h>

#include "platform/deferred_speaker.h"
#include "platform/host_environment.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/host_dos_files.h"
#include "platform/linux/host_keyboard.h"
#include "platform/linux/host_signals.h"
#include "platform/linux/speaker_choice.h"
#include "platform/linux/terminal_console.h"
#include "platform/speaker_thread.h"

namespace tovrin {
namespace {

class LinuxHost : public Host {
 public:
  Services& services() override { return services_; }

 private:
  // The keyboard first, so that a break from now on is a request, not an abrupt end.
  HostKeyboard keyboard_;
  std::unique_ptr<TerminalConsole> console_ = TerminalConsole::ForStandardOutput();
  HostClock clock_;
  // The speaker is chosen, and its device opened, when the first tone is due, on the speaker's
  // own thread: a device that never answers holds up nothing but that thread.
  SpeakerThread speaker_{
      std::make_unique<DeferredSpeaker>([outputIsTerminal = isatty(STDOUT_FILENO) == 1] {
        return ChooseSpeaker(HostEnvironment, STDOUT_FILENO, outputIsTerminal);
      }),
      host_signals::StartWithoutSignals, host_signals::SilencePcSpeaker};
  HostDosFiles files_{HostEnvironment};
  Services services_{*console_, keyboard_, clock_, speaker_, files_};
};

}  // namespace

std::unique_ptr<Host> OpenHost() { return std::make_unique<LinuxHost>(); }

std::unique_ptr<DosFileSystem> OpenHostFiles() {
  return std::make_unique<HostDosFiles>(HostEnvironment);
}

std::optional<std::string> HostSetting(const std::string& name) { return HostEnvironment(name); }

std::string HostSettingsHelp() {
  return "  TOVRIN_DRIVE_<letter>=/dir  the host directory of a DOS drive; C is /\n"
         "                              unless TOVRIN_DRIVE_C says otherwise\n"
         "  TOVRIN_SPEAKER=auto|alsa|pcspkr|bell|none  what sounds the beep and notes\n"
         "  TOVRIN_SAMBA_MAP=hidden,system  hidden and system also from the execute\n"
         "                              bits, as Samba's map hidden and map system\n"
         "  TOVRIN_PCSPKR_DEVICE=/dev/input/...  the PC speaker's input device\n"
         "  NO_COLOR=1                  no colours, no escape sequences\n"
         "  TERM=dumb                   no escape sequences\n";
}

std::string HostManualHelp() { return "More in man tovrin.\n"; }

}  // namespace tovrin
