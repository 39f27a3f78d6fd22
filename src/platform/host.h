#pragma once

#include <memory>
#include <string>

#include "platform/services.h"

namespace tovrin {

// This host's console, keyboard, clock, speaker and file system, put together for one run.
// Each host writes its own OpenHost, in the host's folder (src/platform/linux/host.cpp).
class Host {
 public:
  virtual ~Host() = default;

  // The services the run uses; they live as long as the host.
  virtual Services& services() = 0;
};

// Takes the break keys, the terminal and the speaker for the run. Never fails: what cannot be
// had (a terminal, a sound device) is replaced by what does without it.
std::unique_ptr<Host> OpenHost();

// The usage text's lines on this host's settings, after "Settings:": each ends in "\n", none is
// wider than 79 columns. Also in the host's host.cpp.
std::string HostSettingsHelp();

}  // namespace tovrin
