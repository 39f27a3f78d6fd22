/*
 * Gathers each log line in held_ and hands it to a sink whole. BeginLine opens a line, texts add
 * to it, and NewLine or Close ends it and calls Send; a sink's false answer sets writeFailed_,
 * which stays set. A BatchedSink may delay the real write, so Close flushes the sink as well.
 */
#include "platform/screen/log_writer.h"

#include <utility>

#include "platform/screen/cp437.h"

namespace tovrin {

LogWriter::LogWriter(std::unique_ptr<LogSink> sink, LogLayout layout)
    : sink_(std::move(sink)), layout_(layout) {}

LogWriter::~LogWriter() { Close(); }

void LogWriter::PrintText(const Text& text) {
  if (closed_ || text.empty()) return;
  BeginLine();
  AppendCp437Glyphs(held_, text);
}

void LogWriter::NewLine() {
  if (closed_) return;
  // An entry of the journal or of syslog is never empty.
  if (layout_.priorities && !lineOpen_) return;
  BeginLine();
  held_ += layout_.lineEnd;
  lineOpen_ = false;
  Send();
}

void LogWriter::Flush() {
  if (closed_) return;
  if (!sink_->Flush()) writeFailed_ = true;
}

void LogWriter::LogLine(const Text& text, LinePriority priority) {
  if (closed_) return;
  if (lineOpen_) NewLine();
  // A line's priority is fixed when it begins, so the swap lasts for this one line. With
  // priorities, an empty text opens no line and NewLine then writes nothing.
  const LinePriority saved = priority_;
  priority_ = priority;
  PrintText(text);
  NewLine();
  priority_ = saved;
}

void LogWriter::Close() {
  if (closed_) return;
  // A log is read line by line: its last line ends, whichever way the run ended.
  if (lineOpen_) {
    held_ += layout_.lineEnd;
    lineOpen_ = false;
  }
  Send();
  if (!sink_->Flush()) writeFailed_ = true;
  closed_ = true;
}

void LogWriter::BeginLine() {
  if (lineOpen_) return;
  lineOpen_ = true;
  if (layout_.priorities) {
    held_ += '<';
    held_ += static_cast<char>('0' + static_cast<int>(priority_));
    held_ += '>';
  }
}

void LogWriter::Send() {
  if (held_.empty()) return;
  if (!sink_->Write(held_)) writeFailed_ = true;
  held_.clear();
}

bool StreamSink::Write(std::string_view bytes) {
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
  return std::fflush(out_) == 0 && whole && std::ferror(out_) == 0;
}

std::unique_ptr<LogSink> PacedSink(std::unique_ptr<LogSink> sink, LogPace pace) {
  if (pace == LogPace::kEachLine) return sink;
  return std::make_unique<BatchedSink>(std::move(sink));
}

bool BatchedSink::Write(std::string_view bytes) {
  held_ += bytes;
  // True may mean only that the bytes are held: after 16000 bytes, 300 more wait, while 400 make
  // 16400 and go out at once.
  return held_.size() < kBatch || Flush();
}

bool BatchedSink::Flush() {
  if (held_.empty()) return true;
  const bool written = under_->Write(held_);
  // Cleared even after a failed write, so a later Flush does not send the same lines again.
  held_.clear();
  return written;
}

}  // namespace tovrin
