#include "driver/run_log.h"

#include <string>

#include "driver/exit_status.h"
#include "platform/dos/dos_path.h"

namespace tovrin {
namespace {

// 1354 as "1,354".
Text Grouped(std::int64_t n) {
  Text digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

// "1 file", "2 files".
Text Count(std::int64_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Text ReasonOf(const Failure& failure) {
  if (!failure.reason.empty()) return failure.reason;
  switch (failure.code) {
    case FailureCode::kInvalidDrive:
      return "drive not mapped";
    case FailureCode::kDriveNotReady:
      return "drive not ready";
    case FailureCode::kPathNotFound:
      return failure.where.empty() ? Text("no such folder") : failure.where;
    default:
      return failure.where.empty() ? Text("failure ") + std::to_string(failure.Number())
                                   : failure.where;
  }
}

void RunTally::Met(const Text& name, FileVerdict verdict) {
  // The list file a run creates and deletes again is no message file.
  if (SameNameIgnoringCase(name, kListFileName)) return;
  if (StopsDeletion(verdict)) stoppedHere_ = true;
  switch (verdict) {
    case FileVerdict::kDeleted:
    case FileVerdict::kDeletedUnlessRefused:
      ++deleted_;
      ++deletedHere_;
      break;
    case FileVerdict::kHidden:
    case FileVerdict::kSystem:
      ++hiddenOrSystem_;
      break;
    case FileVerdict::kReadOnly:
      ++readOnly_;
      break;
    case FileVerdict::kAttributesUnreadable:
      ++unreadable_;
      break;
    case FileVerdict::kNotReached:
      ++left_;
      break;
    case FileVerdict::kInUse:
    case FileVerdict::kRefused:
    case FileVerdict::kFolderNotWritable:
    case FileVerdict::kReadOnlyFileSystem:
    case FileVerdict::kImmutable:
    case FileVerdict::kAppendOnly:
    case FileVerdict::kFolderImmutable:
    case FileVerdict::kFolderAppendOnly:
    case FileVerdict::kPassedOverFolder:
    case FileVerdict::kPassedOverLink:
    case FileVerdict::kPassedOverFifo:
    case FileVerdict::kPassedOverDevice:
    case FileVerdict::kPassedOverSocket:
    case FileVerdict::kPassedOverNotAFile:
      ++otherKept_;
      break;
  }
}

void RunTally::EndFolder() {
  if (inFolder_ && deletedHere_ > 0 && !stoppedHere_) ++emptied_;
  inFolder_ = false;
  deletedHere_ = 0;
  stoppedHere_ = false;
}

Text RunTally::Summary(bool conditional) {
  EndFolder();
  const std::int64_t kept = readOnly_ + hiddenOrSystem_ + unreadable_ + otherKept_;
  Text kinds;
  const auto kind = [&kinds](std::int64_t n, const char* what) {
    if (n == 0) return;
    kinds += (kinds.empty() ? "" : ", ") + Grouped(n) + " " + what;
  };
  kind(readOnly_, "read-only");
  kind(hiddenOrSystem_, "hidden or system");
  kind(unreadable_, "unreadable");
  kind(otherKept_, "other");
  if (!kinds.empty()) kinds = " (" + kinds + ")";
  Text line = "tovrin: " + Count(lines_, "line", "lines") + ", ";
  if (conditional) {
    line += "would empty " + Count(emptied_, "folder", "folders") + ", would delete " +
            Count(deleted_, "file", "files") + ", would keep " + Grouped(kept) + kinds +
            ", would leave " + Grouped(left_) + " after a stop, ";
  } else {
    line += Count(emptied_, "folder", "folders") + " emptied, " + Count(deleted_, "file", "files") +
            " deleted, " + Grouped(kept) + " kept" + kinds + ", " + Grouped(left_) +
            " left after a stop, ";
  }
  return line + Count(reported_, "line", "lines") + " reported";
}

Text StoppedLine(const Text& cause, int lineNumber, const Text& line) {
  const Text by = "tovrin: stopped by " + (cause.empty() ? Text("a break") : cause);
  if (lineNumber == 0) return by + " before the first line";
  return by + " after line " + std::to_string(lineNumber) + " (" + line + ")";
}

void RunLog::LineRead(const Text& line, int number, bool lineFeed) {
  tally_.LineRead();
  done_ = current_;
  current_ = ListLine{number, line};
  if (!lineFeed) return;
  Text why = "  line " + std::to_string(number) +
             " holds line feeds without carriage returns: a line of the list ends only at a "
             "carriage return (CR LF or CR), so the lines an editor shows are read as this one";
  if (line.front() == ';') {
    why += ", which begins with \";\" and is passed over as a comment: nothing in it was done";
  }
  p_.sys.console.LogLine(why + ". Give it CR LF line ends: sed -i 's/\\r*$/\\r/' TOVRIN.BBS",
                         LinePriority::kWarning);
}

void RunLog::FailureTaken(const Failure& failure) {
  tally_.Stopped();
  reason_ = ReasonOf(failure);
  if (!stopFile_.empty()) reason_ += ": " + stopFile_;
  stopFile_.clear();
}

void RunLog::ReportShown() {
  tally_.Reported();
  p_.sys.console.LogLine("  reason: " + reason_, LinePriority::kWarning);
  reason_.clear();
}

void RunLog::ListFaultShown(const Text& reason) {
  tally_.Reported();
  p_.sys.console.LogLine("  reason: " + reason, LinePriority::kError);
}

void RunLog::Met(const Text& name, FileVerdict verdict) {
  tally_.Met(name, verdict);
  if (StopsDeletion(verdict)) stopFile_ = name;
}

void RunLog::RunOver() {
  const bool clean = RunStatus(p_) == kStatusClean;
  p_.sys.console.LogLine(tally_.Summary(false),
                         clean ? LinePriority::kInfo : LinePriority::kWarning);
  if (p_.sys.breakTaken) {
    p_.sys.console.LogLine(StoppedLine(p_.sys.keyboard.BreakCause(), done_.number, done_.text),
                           LinePriority::kWarning);
  }
}

}  // namespace tovrin
