#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "driver/program.h"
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
class Preview : public DeletionWitness {
 public:
  explicit Preview(Program& p) : p_(p) {}

  void Met(const Text& name, FileVerdict verdict) override;
  void Entered(const Text& hostFolder) override { folder_ = hostFolder; }
  void ListMissing(bool unlessRefused) override;

  // The line just read, as it stands in the list, with its place there (from 1).
  void ShowLine(const Text& line, int number);
  // After the word splitter: a note when the line has more words than its first.
  void ShowWords();
  // After the listed directory was entered: the host folder it is.
  void ShowFolder();
  // What becomes of the files met since the last time, in the order they were met.
  void ShowFiles();
  // The failure a report is about to be shown for, and, after the report, why it failed.
  void Failed(const Failure& failure) { reason_ = ReasonOf(failure); }
  void ShowReason();

  // The host's reason for a failure, in a few words.
  static Text ReasonOf(const Failure& failure);
  // What a verdict says of a file.
  static const char* VerdictText(FileVerdict verdict);

 private:
  void Line(const Text& text);

  Program& p_;
  Text folder_;
  Text reason_;
  bool linesBegun_ = false;  // a list line has been read: the list check is over
  std::vector<std::pair<Text, FileVerdict>> met_;
};

// The hooks a run calls on its way; each does nothing outside a preview.
void PreviewLine(Program& p, const Text& line, int number);
void PreviewWords(Program& p);
void PreviewFolder(Program& p);
void PreviewFiles(Program& p);

// The preview's exit status: 2 when it ended on its "Error" line, 1 when it showed a report or
// a fault of the list or its output was lost, else 0.
int PreviewStatus(const Program& p);

// Runs the preview over p's services, whose file system must take Preview: p.sys.files is told
// to change nothing before anything else. Gives PreviewStatus.
int RunPreview(Program& p);

// The preview over files, written to out (a log writer: the preview is read as a log); a write
// to out that fails also puts "tovrin: write error" on err.
int PreviewProgram(DosFileSystem& files, Console& out, std::FILE* err);
// The same with out a C stream, each line ended by "\n".
int PreviewProgram(DosFileSystem& files, std::FILE* out, std::FILE* err);

}  // namespace tovrin
