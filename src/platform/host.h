#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services.h"
#include "platform/settings.h"

namespace tovrin {

// This host's console, keyboard, clock, speaker and file system, put together for one run.
// A host is one folder below src/platform/ (linux/, windows/): there it implements Console and
// Keyboard (console.h), Clock (clock.h), the Speaker backends (speaker.h) and DosFileSystem
// (dos_files.h), and its host.cpp defines the functions below. Everything else, the
// subsystems and the pieces in src/platform/ itself, is shared by every host.
class Host {
 public:
  virtual ~Host() = default;

  // The services the run uses; they live as long as the host.
  virtual Services& services() = 0;
};

// Sets up the process for whatever it does (a run, the preview, the usage text): a closed or full
// output is a write that fails, never the end of the process, and on Windows a drive without a
// medium is a drive that is not ready, never a dialog box. Called once, first, by main.
void PrepareProcess();

// Takes the break keys, the terminal and the speaker for the run, and installs the handlers that
// make a break a request the run acts on. breakStatus is the status the run ends with on a
// break, for a host that must end the run itself (a closed Windows console whose line does not
// finish in time). Never fails: what cannot be
// had (a terminal, a sound device) is replaced by what does without it.
std::unique_ptr<Host> OpenHost(int breakStatus);

// The log writer on standard output, whatever it is, for a preview, which is read as a log, and
// for the usage text and the version. With batched, it holds whole lines back and writes many
// in one write (BatchedSink), for a preview, which is read when it has ended.
std::unique_ptr<Console> OpenHostLog(bool batched = false);
// The log writer on standard error, for a refused command line.
std::unique_ptr<Console> OpenHostErrorLog();

// This host's file system alone, for a preview, which shows nothing on a screen and sounds
// nothing. Never fails.
std::unique_ptr<DosFileSystem> OpenHostFiles();

// A setting of the run from the host's environment; nothing when it is not set.
std::optional<std::string> HostSetting(const std::string& name);

// What the usage text says of this host: the settings it reads and where its manual is (its
// settings.h holds them). Also in the host's host.cpp.
const HostUsage& UsageOfThisHost();

}  // namespace tovrin
