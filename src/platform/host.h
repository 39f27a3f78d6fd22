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

// Takes the break keys, the terminal and the speaker for the run. Never fails: what cannot be
// had (a terminal, a sound device) is replaced by what does without it.
std::unique_ptr<Host> OpenHost();

// This host's file system alone, for a preview, which shows nothing on a screen and sounds
// nothing. Never fails.
std::unique_ptr<DosFileSystem> OpenHostFiles();

// A setting of the run from the host's environment; nothing when it is not set.
std::optional<std::string> HostSetting(const std::string& name);

// What the usage text says of this host: the settings it reads and where its manual is (its
// settings.h holds them). Also in the host's host.cpp.
const HostUsage& UsageOfThisHost();

}  // namespace tovrin
