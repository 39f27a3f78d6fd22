#pragma once

#include <cstdint>
#include <vector>

#include "platform/failure.h"
#include "platform/services.h"
#include "platform/text.h"

namespace tovrin {

// What the routines tell whoever watches the run on its way (the preview does). Every call
// does nothing unless a watcher overrides it, and none may fail.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // False when the title screen and the closing lines are not to be shown.
  virtual bool ShowsTitleAndClosing() const { return true; }
  // The line just read, as it stands in the list, with its place there (from 1), and whether
  // it holds a line feed outside a CR LF.
  virtual void LineRead(const Text& /*line*/, int /*number*/, bool /*lineFeed*/) {}
  // The line's words were split: wordList names its directory.
  virtual void WordsSplit() {}
  // The listed directory was entered.
  virtual void DirectoryEntered() {}
  // The progress line is shown and the deletion begins: what it meets may be told as it meets
  // it, until FilesMet.
  virtual void DeletionBegins() {}
  // A search or a deletion has ended: what it met may be told now.
  virtual void FilesMet() {}
  // The trap takes this failure; its report follows.
  virtual void FailureTaken(const Failure& /*failure*/) {}
  // The trap's report lines have been shown.
  virtual void ReportShown() {}
  // The two lines of a fault of the list have been shown (the run ends next); reason says why.
  virtual void ListFaultShown(const Text& /*reason*/) {}
  // Every line of the list has been handed on.
  virtual void ListRead() {}
  // The run has ended, however it ended, and is about to close its files and console.
  virtual void RunOver() {}
};

// The watcher of a run that nobody watches.
inline RunObserver& NoObserver() {
  static RunObserver none;
  return none;
}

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

  // How the run went, for its exit status (exit_status.h).
  bool exitStatusWanted = false;
  bool reported = false;      // a line or the list was reported
  bool listLineFeed = false;  // the list holds a line feed outside a CR LF
  bool endedOnError = false;  // the run ended on its "Error" line

  // Told what the run does on its way; the preview (driver/preview.h) watches it.
  RunObserver* observer = &NoObserver();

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
