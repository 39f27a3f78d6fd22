/*
 * Cuts a byte stream into lines through one buffer that is refilled in place. AtEnd and ReadLine
 * both go through Fill, which returns true only with an unread byte at pos_, so they may look at
 * buffer_[pos_] right after it. ReadLine gathers a line piece by piece over as many refills as it
 * takes.
 */
#include "platform/dos/text_reader.h"

#include <algorithm>

#include "platform/failure.h"

namespace tovrin {
namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kCtrlZ = 26;

}  // namespace

TextReader::TextReader(ByteSource& source, std::size_t bufferSize)
    : source_(source), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

bool TextReader::Fill() {
  if (pos_ < end_) return true;
  if (sourceDone_) return false;
  const std::size_t got = source_.Read(buffer_.data(), buffer_.size());
  if (got == 0) {
    sourceDone_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  return true;
}

bool TextReader::AtEnd() { return !Fill() || buffer_[pos_] == kCtrlZ; }

Text TextReader::ReadLine() {
  if (AtEnd()) throw Failure{FailureCode::kReadFault, "read past the end of the text"};
  Text line;
  while (Fill()) {
    const char* begin = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* found =
        std::find_if(begin, stop, [](char c) { return c == kCarriageReturn || c == kCtrlZ; });
    line.append(begin, found);
    pos_ += static_cast<std::size_t>(found - begin);
    if (line.size() > kMaxLineLength) {
      throw Failure{FailureCode::kLineTooLong, "line longer than 32750 characters"};
    }
    if (found == stop) continue;
    if (*found == kCtrlZ) return line;  // ends the line and the file; left where it is
    ++pos_;                             // the carriage return
    // The carriage return can be the buffer's last byte; without a refill here its line feed would
    // turn up as the first character of the next line.
    if (Fill() && buffer_[pos_] == kLineFeed) ++pos_;
    return line;
  }
  return line;  // a last line without a line end
}

}  // namespace tovrin
