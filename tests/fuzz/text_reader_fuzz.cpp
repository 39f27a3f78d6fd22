// The DOS text reader over arbitrary bytes, read through a source that hands them out in
// arbitrary pieces: it never reads past the data, never gives a line longer than 32,750
// characters, gives the same lines whatever the pieces and the buffer, and stops at the first
// Ctrl-Z.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/text_reader.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

// Hands out the data in pieces of the sizes given (cycled), never more than asked for.
class PiecesSource : public ByteSource {
 public:
  PiecesSource(const std::vector<char>& data, std::vector<std::size_t> pieces)
      : data_(data), pieces_(std::move(pieces)) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    if (size == 0) std::abort();
    std::size_t n = pieces_.empty() ? size : pieces_[next_++ % pieces_.size()];
    n = std::min({n == 0 ? 1 : n, size, data_.size() - pos_});
    // Copied from a buffer of exactly the data's size: a read past it is caught by ASan.
    std::copy_n(data_.data() + pos_, n, buffer);
    pos_ += n;
    if (n == 0) ++readsAtEnd;
    return n;
  }

  int readsAtEnd = 0;

 private:
  const std::vector<char>& data_;
  std::vector<std::size_t> pieces_;
  std::size_t next_ = 0;
  std::size_t pos_ = 0;
};

struct Lines {
  std::vector<Text> lines;
  bool tooLong = false;  // the reading stopped at a line longer than the limit
};

// The rules, written plainly: the text ends at its first Ctrl-Z; a CR ends a line and takes an
// LF right after it; a last line without a line end counts; a line over the limit stops all.
Lines Expected(const std::vector<char>& data) {
  Lines out;
  std::size_t end = 0;
  while (end < data.size() && data[end] != 26) ++end;
  std::size_t pos = 0;
  while (pos < end) {
    Text line;
    while (pos < end && data[pos] != 13) line += data[pos++];
    if (line.size() > kMaxLineLength) {
      out.tooLong = true;
      return out;
    }
    out.lines.push_back(line);
    if (pos < end) {
      ++pos;
      if (pos < end && data[pos] == 10) ++pos;
    }
  }
  return out;
}

Lines ReadAll(const std::vector<char>& data, std::vector<std::size_t> pieces,
              std::size_t bufferSize) {
  PiecesSource source(data, std::move(pieces));
  TextReader reader(source, bufferSize);
  Lines out;
  while (!reader.AtEnd()) {
    try {
      Text line = reader.ReadLine();
      if (line.size() > kMaxLineLength) std::abort();
      out.lines.push_back(std::move(line));
    } catch (const Failure& failure) {
      if (failure.code != FailureCode::kLineTooLong) std::abort();
      out.tooLong = true;
      return out;
    }
    if (out.lines.size() > data.size() + 1) std::abort();  // no line without a byte read
  }
  // At the end: reading once more fails, and nothing beyond the data was asked for.
  try {
    reader.ReadLine();
    std::abort();
  } catch (const Failure& failure) {
    if (failure.code != FailureCode::kReadFault) std::abort();
  }
  if (!reader.AtEnd()) std::abort();
  if (source.readsAtEnd > 1) std::abort();  // the end of the source is asked for once
  return out;
}

// Enough for a line past the limit, or one at it and more lines after it.
constexpr std::size_t kMaxData = 36000;

// The data: the bytes as given, or, when the first byte is odd, pairs of (count, byte) each
// standing for count x 130 copies of the byte, so that lines around the 32,750 limit are
// within reach of small inputs.
std::vector<char> Data(FuzzedDataProvider& in) {
  const bool expand = in.ConsumeBool();
  std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();
  std::vector<char> data;
  if (!expand) {
    data.assign(bytes.begin(), bytes.end());
  } else {
    for (std::size_t i = 0; i + 1 < bytes.size() && data.size() < kMaxData; i += 2) {
      const std::size_t count = bytes[i] == 0 ? 1 : bytes[i] * 130u;
      data.insert(data.end(), count, static_cast<char>(bytes[i + 1]));
    }
  }
  return data;
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);
  const std::size_t bufferSize = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  std::vector<std::size_t> pieces;
  const std::size_t pieceCount = in.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < pieceCount; ++i) {
    pieces.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 200));
  }
  const std::vector<char> data = Data(in);

  const Lines expected = Expected(data);
  const Lines got = ReadAll(data, pieces, bufferSize);
  if (got.lines != expected.lines || got.tooLong != expected.tooLong) std::abort();
  // Whatever the pieces and the buffer, the same lines: one byte at a time (for a text short
  // enough to keep the target fast), or in pieces of 1, 2 and 3 through a buffer of 7.
  const Lines bytewise = data.size() < 4096 ? ReadAll(data, {1}, 1) : ReadAll(data, {1, 2, 3}, 7);
  if (bytewise.lines != got.lines || bytewise.tooLong != got.tooLong) std::abort();
  return 0;
}
