/*
 * Runs the real program over a file system told to withhold its changes, and prints what would
 * become of each file. RunPreview installs one Preview object both as the run's observer and as
 * the file system's witness, so the progress through the list and the verdicts on files meet in
 * one place. Verdicts that arrive outside a deletion wait in met_ until FilesMet prints them;
 * during a deletion they are printed at once. The result comes from RunStatus, which reads the
 * flags the run left in Program.
 */
#include "driver/preview.h"

#include <cstddef>
#include <string>

#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "driver/run.h"
#include "platform/clock.h"
#include "platform/dos/dos_path.h"
#include "platform/screen/console.h"
#include "platform/screen/log_writer.h"
#include "platform/sound/silent_speaker.h"

namespace tovrin {
namespace {

// A preview waits for nothing: its pauses take no time.
class NoWaitClock : public Clock {
 public:
  void Sleep(Duration) override {}
  // Time stands still here: two readings always differ by zero, so a loop that polled this clock
  // until some time had passed would not end.
  Duration Now() override { return Duration::zero(); }
  Duration SinceMidnight() override { return Duration::zero(); }
};

// A preview is not broken off by a key: the break keys end the process, which changes nothing.
class NoKeyboard : public Keyboard {
 public:
  bool BreakRequested() override { return false; }
  Text BreakCause() const override { return {}; }
  void DiscardTypedKeys() override {}
};

}  // namespace

const char* Preview::VerdictText(FileVerdict verdict) {
  switch (verdict) {
    case FileVerdict::kDeleted:
      return "would be deleted";
    case FileVerdict::kDeletedUnlessRefused:
      return "would be deleted unless the host refuses";
    case FileVerdict::kHidden:
      return "kept because hidden (a run does not see it)";
    case FileVerdict::kSystem:
      return "kept because system (a run does not see it)";
    case FileVerdict::kReadOnly:
      return "kept because read-only; the deletion would stop here";
    case FileVerdict::kAttributesUnreadable:
      return "kept because its attributes cannot be read; the deletion would stop here";
    case FileVerdict::kInUse:
      return "kept: in use; the deletion would stop here";
    case FileVerdict::kRefused:
      return "kept: the host refuses its deletion; the deletion would stop here";
    case FileVerdict::kFolderNotWritable:
      return "kept: the folder cannot be written; the deletion would stop here";
    case FileVerdict::kReadOnlyFileSystem:
      return "kept: the file system is read-only; the deletion would stop here";
    case FileVerdict::kImmutable:
      return "kept: immutable; the deletion would stop here";
    case FileVerdict::kAppendOnly:
      return "kept: append-only; the deletion would stop here";
    case FileVerdict::kFolderImmutable:
      return "kept: the folder is immutable; the deletion would stop here";
    case FileVerdict::kFolderAppendOnly:
      return "kept: the folder is append-only; the deletion would stop here";
    case FileVerdict::kNotReached:
      return "would not be reached";
    case FileVerdict::kPassedOverFolder:
      return "passed over, a folder";
    case FileVerdict::kPassedOverLink:
      return "passed over, a link";
    case FileVerdict::kPassedOverFifo:
      return "passed over, a FIFO";
    case FileVerdict::kPassedOverDevice:
      return "passed over, a device";
    case FileVerdict::kPassedOverSocket:
      return "passed over, a socket";
    case FileVerdict::kPassedOverNotAFile:
      return "passed over, not a file";
  }
  // Reached only by a value that no case names. The switch has no default, so a compiler can warn
  // when a verdict is added without its text.
  return "kept";
}

void Preview::Line(const Text& text) {
  PrintText(p_.sys, text);
  NewLine(p_.sys);
}

// The tally counts a file as soon as it is met, even when its line is held back, so the summary
// does not depend on what has been shown.
void Preview::Met(const Text& name, FileVerdict verdict) {
  tally_.Met(name, verdict);
  if (showAsMet_) {
    ShowMet(name, verdict);
  } else {
    met_.emplace_back(name, verdict);
  }
}

void Preview::RunOver() {
  // After the Error line too: a log's line under way ends first.
  p_.sys.console.LogLine(tally_.Summary(true), RunStatus(p_) == kStatusClean
                                                   ? LinePriority::kInfo
                                                   : LinePriority::kWarning);
}

void Preview::ListMissing(bool unlessRefused) {
  Line(Text("  ") + kListFileName + " is missing: a run creates it empty and deletes it again" +
       (unlessRefused ? " (unless the host refuses)" : "") + "; the preview creates nothing");
}

void Preview::LineRead(const Text& line, int number, bool lineFeed) {
  // Comes before linesBegun_ is set: files held until now were met before this line, and ShowMet
  // words the list file's entry by that flag.
  FilesMet();
  tally_.LineRead();
  linesBegun_ = true;
  // Forgets the folder of the line before, so that DirectoryEntered cannot show it for this one.
  folder_.clear();
  Line("Line " + std::to_string(number) + ": " + line);
  if (line.empty()) {
    Line("  an empty line: passed over");
  } else if (line.front() == ';') {
    Line("  a comment: passed over");
  }
  // Tested apart from the two cases above, so a comment line that holds bare line feeds gets both
  // notes.
  if (lineFeed) {
    Line("  it holds line feeds without carriage returns: a line of the list ends only at a");
    Line("  carriage return (CR LF or CR), so what the editor shows as lines is read as this");
    Line("  one line. Give it CR LF line ends: sed -i 's/\\r*$/\\r/' TOVRIN.BBS");
  }
}

// Needs the line already split into wordList. For the line "C:\MSG old stuff" the word is found at
// 0 and has 6 characters, the search for a non-blank from 6 stops at 7, and "old stuff" is shown
// as unused. Trailing blanks alone give no note.
void Preview::WordsSplit() {
  const Text& word = p_.wordList[0];
  const std::size_t start = p_.listLine.find(word);
  if (start == Text::npos) return;
  const std::size_t rest = p_.listLine.find_first_not_of(' ', start + word.size());
  if (rest == Text::npos) return;
  Line("  only the first word names the folder: " + word + " (\"" + p_.listLine.substr(rest) +
       "\" is not used)");
}

// Relies on Entered having stored the folder since LineRead cleared it; otherwise the line says
// that the host cannot tell.
void Preview::DirectoryEntered() {
  tally_.FolderEntered();
  Line("  folder: " + (folder_.empty() ? Text("(the host cannot say which)") : folder_));
}

// Until the first list line is read, a file with the list's name is described as the empty list
// itself; after that it is shown like any other file.
void Preview::ShowMet(const Text& name, FileVerdict verdict) {
  if (!linesBegun_ && SameNameIgnoringCase(name, kListFileName)) {
    Line("  " + name + " is empty: " + VerdictText(verdict));
  } else {
    Line("  " + name + ": " + VerdictText(verdict));
  }
}

void Preview::DeletionBegins() {
  FilesMet();
  // Has to follow FilesMet, which lowers this flag; the files held so far also come out first, in
  // the order they were met.
  showAsMet_ = true;
}

// ReportBadDirectory calls this before printing, so held files stand above the report. Lowering
// the flag also ends a deletion's immediate showing.
void Preview::FilesMet() {
  for (const auto& [name, verdict] : met_) ShowMet(name, verdict);
  met_.clear();
  showAsMet_ = false;
}

void Preview::ReportShown() {
  tally_.Reported();
  Line("  reason: " + reason_);
  // FailureTaken sets the reason before each report that TakeFailure starts; clearing it keeps it
  // from appearing under a later one.
  reason_.clear();
}

int RunPreview(Program& p) {
  Preview preview(p);
  p.observer = &preview;
  p.sys.files.Preview(preview);
  if (!p.sys.files.Previewing()) {
    // A file system that would not withhold its changes is never run.
    p.endedOnError = true;
    PrintText(p.sys, "Error " + std::to_string(static_cast<int>(FailureCode::kGeneralFailure)) +
                         " the file system cannot preview");
    NewLine(p.sys);
    p.sys.console.Close();
  } else {
    RunProgram(p, {});
  }
  // The observer is a local of this function, so the Program must not go on pointing at it after
  // the return.
  p.observer = &NoObserver();
  return RunStatus(p);
}

int PreviewProgram(DosFileSystem& files, std::FILE* out, std::FILE* err) {
  // Its lines are read when it has ended: they go out many in one write.
  LogWriter console(PacedSink(std::make_unique<StreamSink>(out), LogPace::kBatched), LogLayout{});
  return PreviewProgram(files, console, err);
}

int PreviewProgram(DosFileSystem& files, Console& console, std::FILE* err) {
  NoKeyboard keyboard;
  NoWaitClock clock;
  SilentSpeaker speaker;
  Services sys{console, keyboard, clock, speaker, files};
  Program p{sys};
  const int status = RunPreview(p);
  // RunStatus has already asked this console about lost output, so only the message is added here
  // and the status stands.
  if (console.WriteFailed()) ShowWriteError(err);
  return status;
}

}  // namespace tovrin
