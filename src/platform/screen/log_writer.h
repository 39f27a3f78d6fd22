#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/screen/console.h"

namespace tovrin {

// Where a log's bytes go: a file, a pipe, the journal's stream. Each host gives one for its
// standard output.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // Writes all of bytes in one call of the system's (more only where the system takes less
  // than all of it). False when a write failed; what was not written is lost.
  virtual bool Write(std::string_view bytes) = 0;

  // Writes what the sink holds back, if it holds anything. False when a write failed.
  virtual bool Flush() { return true; }
};

// How soon a log's lines go out: each in a write of its own as it ends (a night's log, which
// must hold every line a run got to), or many in one write (a preview's, read when it is over).
enum class LogPace { kEachLine, kBatched };

// The sink itself for kEachLine, or a BatchedSink over it for kBatched.
std::unique_ptr<LogSink> PacedSink(std::unique_ptr<LogSink> sink, LogPace pace);

// What differs from host to host and from output to output in a log's bytes.
struct LogLayout {
  // The end of each line: "\n", or "\r\n" on Windows.
  std::string_view lineEnd = "\n";
  // Each line begins with its priority, "<3>", "<4>" or "<6>", as the journal and syslog read
  // them from a stream, and an empty line (the screen's spacing) is left out: each line is an
  // entry of its own there.
  bool priorities = false;
};

// The console for every output that is not a terminal, laid out as a log is read, line by line:
// each text written whole as its code page 437 glyphs in UTF-8 (printable ASCII as it is), with
// no wrapping at 80 columns, one line end for each NewLine, and at Close one more for a last line
// that has none yet. Colours and clearing write nothing. With priorities, empty lines are left
// out.
//
// A line is held until it ends and then written in one call of the sink, so that a log holds
// each line whole or not at all: a partial line stays held across Flush, and goes out at its
// NewLine or at Close. A write that fails is noted (WriteFailed) and the run goes on.
class LogWriter : public Console {
 public:
  LogWriter(std::unique_ptr<LogSink> sink, LogLayout layout);
  ~LogWriter() override;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  void SetTextColour(int) override {}
  void ClearScreen() override {}
  void PrintText(const Text& text) override;
  void NewLine() override;
  void SetLinePriority(LinePriority priority) override { priority_ = priority; }
  void LogLine(const Text& text, LinePriority priority) override;
  bool WriteFailed() const override { return writeFailed_; }
  // Writes what the sink holds back: every line that has ended is given to it already.
  void Flush() override;
  // Ends a last line that has no line end yet and writes it. Later calls, and every operation
  // after, do nothing.
  void Close() override;

 private:
  // The held line begins, if it has not yet: its priority first, where the layout has them.
  void BeginLine();
  void Send();

  std::unique_ptr<LogSink> sink_;
  LogLayout layout_;
  LinePriority priority_ = LinePriority::kInfo;
  std::string held_;       // the line under way, not yet written
  bool lineOpen_ = false;  // a line has begun and not ended
  bool closed_ = false;
  bool writeFailed_ = false;
};

// A sink over a C stream, which stays open: one fwrite and one fflush a call.
class StreamSink : public LogSink {
 public:
  explicit StreamSink(std::FILE* out) : out_(out) {}

  bool Write(std::string_view bytes) override;

 private:
  std::FILE* out_;
};

// A sink that holds whole lines back and writes them many at a time, in one call of the sink
// under it: when what it holds reaches the batch size, and at each Flush. For an output that is
// read only when the run has ended, such as a preview's, where one write a line would cost more
// than the work the lines tell of.
class BatchedSink : public LogSink {
 public:
  static constexpr std::size_t kBatch = 16384;

  explicit BatchedSink(std::unique_ptr<LogSink> under) : under_(std::move(under)) {}

  bool Write(std::string_view bytes) override;
  bool Flush() override;

 private:
  std::unique_ptr<LogSink> under_;
  std::string held_;
};

}  // namespace tovrin
