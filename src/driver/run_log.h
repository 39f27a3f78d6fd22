#pragma once

#include <cstdint>

#include "driver/program.h"
#include "platform/dos/dos_files.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace tovrin {

// The host's reason for a failure, in a few words ("no such folder", "file is read-only"): the
// same words in the run's log and in the preview.
Text ReasonOf(const Failure& failure);

// What a run did, counted for the last line of its log.
class RunTally {
 public:
  // A line of the list was read.
  void LineRead() {
    EndFolder();
    ++lines_;
  }
  // The listed directory was entered.
  void FolderEntered() {
    EndFolder();
    inFolder_ = true;
  }
  // A matching file a search or a deletion met, and what became of it.
  void Met(const Text& name, FileVerdict verdict);
  // The trap took a failure: the folder's deletion, if one was under way, stopped.
  void Stopped() { stoppedHere_ = true; }
  // A line or the list was reported.
  void Reported() { ++reported_; }

  // "tovrin: 12 lines, 11 folders emptied, 1,354 files deleted, 3 kept (2 read-only, 1 hidden
  // or system), 500 left after a stop, 1 line reported"; the preview's in the conditional
  // ("would empty 11 folders", "would delete 1,354 files", ...).
  Text Summary(bool conditional);

 private:
  void EndFolder();

  std::int64_t lines_ = 0;
  std::int64_t emptied_ = 0;
  std::int64_t deleted_ = 0;
  std::int64_t readOnly_ = 0;
  std::int64_t hiddenOrSystem_ = 0;
  std::int64_t unreadable_ = 0;
  std::int64_t otherKept_ = 0;
  std::int64_t left_ = 0;
  std::int64_t reported_ = 0;
  // The folder entered last: whether its deletion deleted a file, and whether it stopped.
  bool inFolder_ = false;
  std::int64_t deletedHere_ = 0;
  bool stoppedHere_ = false;
};

// The lines a log of the run needs beyond the screen's, written as lines only a log keeps
// (Console::LogLine): after each report its reason, after a line with line feeds alone what
// that means, and at the end the counts and, after a break, where it stopped. A terminal shows
// none of them.
class RunLog : public RunObserver, public DeletionWitness {
 public:
  explicit RunLog(Program& p) : p_(p) {}

  void LineRead(const Text& line, int number, bool lineFeed) override;
  void DirectoryEntered() override { tally_.FolderEntered(); }
  void FailureTaken(const Failure& failure) override;
  void ReportShown() override;
  void ListFaultShown(const Text& reason) override;
  void ListRead() override { done_ = current_; }
  void RunOver() override;

  void Met(const Text& name, FileVerdict verdict) override;
  void Entered(const Text&) override {}
  void ListMissing(bool) override {}

 private:
  Program& p_;
  RunTally tally_;
  struct ListLine {
    int number = 0;  // 0: none
    Text text;       // as listed
  };
  ListLine current_;  // the line read last
  ListLine done_;     // the last line that was finished: the one before current_, or current_
                      // once the list has been read
  Text reason_;       // the failure's reason, for the report that follows
  Text stopFile_;     // the file at which the folder's deletion stopped, if one did
};

// The line that tells what ended the run, after which line of the list (the last one finished):
// "tovrin: stopped by SIGTERM after line 7 (D:\NET)", or "... before the first line".
Text StoppedLine(const Text& cause, int lineNumber, const Text& line);

}  // namespace tovrin
