#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "driver/run_log.h"
#include "platform/dos/dos_files.h"
#include "platform/failure.h"
#include "platform/screen/console.h"
#include "platform/text.h"

namespace tovrin {

// The preview (tovrin --dry-run, -n): the run itself, line by line as a run goes, with the
// file system told to change nothing (DosFileSystem::Preview), in plain text, without title,
// closing lines, pauses or sound. Besides the run's own texts it shows each list line as
// listed, the host folder it resolves to, what becomes of every matching file, and after each
// report the host's reason.
class Preview : public DeletionWitness, public RunObserver {
 public:
  explicit Preview(Program& p) : p_(p) {}

  void Met(const Text& name, FileVerdict verdict) override;
  void Entered(const Text& hostFolder) override { folder_ = hostFolder; }
  void ListMissing(bool unlessRefused) override;

  bool ShowsTitleAndClosing() const override { return false; }
  // The line as listed, with a note for a comment, an empty line and line feeds.
  void LineRead(const Text& line, int number, bool lineFeed) override;
  // A note when the line has more words than its first.
  void WordsSplit() override;
  // The host folder the listed directory is.
  void DirectoryEntered() override;
  // From now on each file the deletion meets is shown as it is met.
  void DeletionBegins() override;
  // What becomes of the files met since the last time, in the order they were met; later
  // files are held again until they may be shown.
  void FilesMet() override;
  // The failure a report is about to be shown for, and, after the report, why it failed.
  void FailureTaken(const Failure& failure) override {
    tally_.Stopped();
    reason_ = ReasonOf(failure);
  }
  void ReportShown() override;
  void ListFaultShown(const Text&) override { tally_.Reported(); }
  // The counts of what the run would do, as the run's log ends.
  void RunOver() override;
  // What a verdict says of a file.
  static const char* VerdictText(FileVerdict verdict);

 private:
  void Line(const Text& text);
  void ShowMet(const Text& name, FileVerdict verdict);

  Program& p_;
  Text folder_;
  Text reason_;
  bool linesBegun_ = false;  // a list line has been read: the list check is over
  bool showAsMet_ = false;   // a deletion is under way: its files are shown as they are met
  std::vector<std::pair<Text, FileVerdict>> met_;  // files met and not shown yet
  RunTally tally_;
};

// Runs the preview over p's services, whose file system must take Preview: p.sys.files is told
// to change nothing before anything else. Gives the status the run would end with when asked
// for one (RunStatus, exit_status.h).
int RunPreview(Program& p);

// The preview over files, written to out (a log writer: the preview is read as a log); a write
// to out that fails also puts "tovrin: write error" on err.
int PreviewProgram(DosFileSystem& files, Console& out, std::FILE* err);
// The same with out a C stream, each line ended by "\n".
int PreviewProgram(DosFileSystem& files, std::FILE* out, std::FILE* err);

}  // namespace tovrin
