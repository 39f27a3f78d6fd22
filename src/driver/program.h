#pragma once

#include <cstdint>
#include <vector>

#include "platform/services.h"
#include "platform/text.h"

namespace tovrin {

class Preview;

// The one state of a run. Every number starts at 0 and every text empty.
struct Program {
  explicit Program(Services& services) : sys(services) {}

  Services& sys;

  // Identity and the switch.
  Text nameText;
  Text versionText;
  Text noticeText;
  std::int16_t soundEnabled = 0;

  // The error trap's flags.
  bool trapInstalled = false;
  bool reportRunning = false;

  // How the run went, for its exit status (exit_status.h); used only when exitStatusWanted.
  bool exitStatusWanted = false;
  bool reported = false;      // a line or the list was reported
  bool listLineFeed = false;  // the list holds a line feed outside a CR LF
  bool endedOnError = false;  // the run ended on its "Error" line

  // Set for a preview (driver/preview.h): what the run would do is shown, nothing is changed.
  Preview* preview = nullptr;

  // The purge state, set while the list is read.
  Text homeDir;
  Text homeDrive;
  Text listLine;
  bool listLineLostBackslash = false;  // the reader removed a trailing "\" from listLine
  std::vector<Text> wordList = std::vector<Text>(1);  // element 1 is wordList[0]
  std::int16_t wordCount = 0;

  // The purge state, set while one directory is purged.
  Text targetDir;
  Text targetDrive;
  std::int16_t purgeColour = 0;
  std::int16_t noteNumber = 0;
};

}  // namespace tovrin
