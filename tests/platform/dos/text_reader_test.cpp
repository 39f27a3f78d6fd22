/*
 * Runs TextReader over byte sources held in memory and checks the lines it returns, when it
 * reports the end, and which failures it throws. Each test gives a reader a source and a buffer
 * size, then calls AtEnd and ReadLine in turn; ReadLine at the end of the text must throw
 * kReadFault. Much of the input is repeated with several buffer sizes, because a CR, its LF or a
 * Ctrl-Z may fall on either side of a refill and must mean the same there.
 */
#include "platform/dos/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace tovrin {
namespace {

// Hands out a text, at most chunk bytes a read, and counts the reads.
class StringSource : public ByteSource {
 public:
  // With the default chunk of 1 MiB, far above the buffer sizes used here, only the size asked for
  // and the bytes left limit a read.
  explicit StringSource(std::string bytes, std::size_t chunk = 1 << 20)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    ++reads;
    // Five bytes read with size 2 come out as 2, 2, 1 and then 0, which tells the reader that the
    // source is finished. pos_ never passes the end, so the unsigned subtraction cannot wrap.
    const std::size_t n = std::min({size, chunk_, bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }

  // The last read, which returns 0, is counted too.
  int reads = 0;

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// Reads every line the way the list reading does: while not at the end, read a line.
std::vector<std::string> ReadAll(TextReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

// If ReadLine returns normally, the test is marked failed and the code handed back is one that no
// caller here expects. An exception of another type passes through.
FailureCode FailureOf(TextReader& reader) {
  try {
    reader.ReadLine();
  } catch (const Failure& failure) {
    return failure.code;
  }
  ADD_FAILURE() << "ReadLine did not fail";
  return FailureCode::kGeneralFailure;
}

// Size 1 puts a refill between every two bytes; 128 and 4096 hold any text of the table below
// whole.
const std::size_t kBufferSizes[] = {1, 2, 3, 4, 5, 7, 128, 4096};

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// Failure messages name the case.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

// "LF before CR stays" becomes LfBeforeCrStays.
std::string CaseName(const char* what) {
  // googletest accepts only letters, digits and underscores here and needs each name in a suite to
  // be unique, so two cases must differ in more than letter case or punctuation.
  std::string name;
  bool wordStart = true;
  for (const char* c = what; *c != '\0'; ++c) {
    // The character functions are undefined for negative values, which a plain char may hold.
    const auto byte = static_cast<unsigned char>(*c);
    if (std::isalnum(byte) == 0) {
      wordStart = true;
    } else {
      name += static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte));
      wordStart = false;
    }
  }
  return name;
}

class TextReaderLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TextReaderLines, ReadsTheLinesWithEveryBufferSize) {
  const LineCase& c = GetParam();
  for (std::size_t size : kBufferSizes) {
    StringSource source(c.bytes);
    TextReader reader(source, size);
    EXPECT_EQ(ReadAll(reader), c.lines) << c.what << ", buffer " << size;
    EXPECT_TRUE(reader.AtEnd()) << c.what << ", buffer " << size;
    // Reading on at the end is a failure, not an empty line, so callers have to ask AtEnd first.
    EXPECT_EQ(FailureOf(reader), FailureCode::kReadFault) << c.what << ", buffer " << size;
  }
}

const std::string kLf = "\n";

// A CR ends a line and takes one LF directly after it along; any other LF is part of the text.
// Ctrl-Z ends the whole text wherever it stands, so in "A\r\x1A\nB" nothing after the A's line is
// read.
INSTANTIATE_TEST_SUITE_P(
    ListFileRules, TextReaderLines,
    ::testing::Values(
        LineCase{"CR LF", "D:\\MAIL\r\n;old\r\nE:\\NET\r\n", {"D:\\MAIL", ";old", "E:\\NET"}},
        LineCase{"CR alone", "D:\\MAIL\r;old\rE:\\NET\r", {"D:\\MAIL", ";old", "E:\\NET"}},
        LineCase{"no final line end", "D:\\MAIL\r\nE:\\NET", {"D:\\MAIL", "E:\\NET"}},
        LineCase{"LF alone is a character", "D:\\MAIL\nE:\\NET\n", {"D:\\MAIL\nE:\\NET\n"}},
        LineCase{"LF before CR stays", "A\n\r\nB", {"A\n", "B"}},
        LineCase{"only the first LF goes with the CR", "A\r\n\nB\r\n", {"A", "\nB"}},
        LineCase{"CR CR is an empty line", "A\r\rB", {"A", "", "B"}},
        LineCase{"empty lines", "\r\n\r\nA\r\n", {"", "", "A"}},
        LineCase{"only a line end", "\r\n", {""}}, LineCase{"only a CR", "\r", {""}},
        LineCase{"empty file", "", {}}, LineCase{"Ctrl-Z alone", "\x1A", {}},
        LineCase{"Ctrl-Z after a line end", "D:\\MAIL\r\n\x1A", {"D:\\MAIL"}},
        LineCase{"Ctrl-Z inside a line", "D:\\MAIL\x1AMORE\r\nE:\\NET\r\n", {"D:\\MAIL"}},
        LineCase{"Ctrl-Z right after a CR", "A\r\x1A\nB", {"A"}},
        LineCase{"bytes taken as they stand",
                 "\tA b\x01\xFF\0Z\r\n",
                 {"\tA b\x01\xFF"
                  "\0Z"}}),
    [](const ::testing::TestParamInfo<LineCase>& test) { return CaseName(test.param.what); });

TEST(TextReader, NulBytesAreCharactersOfTheLine) {
  // The explicit length keeps the bytes after the NUL, where a plain literal would end the string.
  // Buffers of 2 split the text into "A\0", "B\r" and "\n", so the LF also arrives apart from its
  // CR.
  const std::string bytes("A\0B\r\n", 5);
  StringSource source(bytes);
  TextReader reader(source, 2);
  EXPECT_EQ(reader.ReadLine(), std::string("A\0B", 3));
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReader, CtrlZIsNeverConsumed) {
  StringSource source("A\x1A");
  TextReader reader(source, 1);
  EXPECT_EQ(reader.ReadLine(), "A");
  // Neither answer may change with repetition: the failed ReadLine must leave the reader at the
  // end, as AtEnd does.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(FailureOf(reader), FailureCode::kReadFault);
  }
}

TEST(TextReader, CarriageReturnAtTheEndOfABufferKeepsItsLineFeed) {
  // With buffer size n the CR is the last byte of the first buffer for every n below.
  for (std::size_t size : {1, 2, 3, 4}) {
    // With size 3 the first buffer can hold "xx\r", and the LF opens the next one. With size 1 the
    // first line is empty.
    const std::string first(size - 1, 'x');
    // A chunk of 1 makes reads return less than was asked for, which must not be taken for the
    // end.
    for (std::size_t chunk : {std::size_t{1}, size}) {
      StringSource source(first + "\r\nSECOND\r\n", chunk);
      TextReader reader(source, size);
      EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{first, "SECOND"}))
          << "buffer " << size << ", chunk " << chunk;
    }
  }
}

TEST(TextReader, AtEndConsumesNothing) {
  StringSource source("AB\r\nC");
  // With one byte of buffer, AtEnd has to fetch a byte to answer, and that byte must still open
  // the line read next.
  TextReader reader(source, 1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "AB");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "C");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReader, ReadsALineOfTheLongestLengthWhole) {
  const std::string longest(kMaxLineLength, 'L');
  // The four ways a line can end: the end of the source, CR LF, a CR alone and Ctrl-Z. None of
  // them counts towards the length.
  const std::string files[] = {longest, longest + "\r\nNEXT", longest + "\rNEXT",
                               longest + "\x1A" + "NEXT"};
  for (const std::string& bytes : files) {
    for (std::size_t size : {std::size_t{3}, std::size_t{128}, std::size_t{4096}}) {
      StringSource source(bytes);
      TextReader reader(source, size);
      EXPECT_EQ(reader.ReadLine(), longest) << "buffer " << size;
    }
  }
}

TEST(TextReader, FailsForALineOneCharacterTooLong) {
  const std::string tooLong(kMaxLineLength + 1, 'L');
  // The limit holds for a line that a CR LF ends and for one cut off by the end of the source.
  for (const std::string& end : {std::string("\r\n"), std::string("")}) {
    for (std::size_t size :
         {std::size_t{3}, std::size_t{128}, std::size_t{4096}, std::size_t{40000}}) {
      StringSource source(tooLong + end);
      TextReader reader(source, size);
      EXPECT_EQ(FailureOf(reader), FailureCode::kLineTooLong) << "buffer " << size;
    }
  }
}

TEST(TextReader, ReadsAfterALongLineAtAnyBufferBoundary) {
  // Lines around a buffer's length; the next line must start on the right byte.
  for (std::size_t size : {1, 2, 3, 7}) {
    // For size 3 the lengths run from 0 to 7, so the line end falls on each position of a buffer.
    // The second line ends in a CR alone, and the Z after it must not be lost in the search for an
    // LF.
    for (std::size_t length = 0; length <= 2 * size + 1; ++length) {
      const std::string line(length, 'a');
      StringSource source(line + "\r\n" + line + "\r" + "Z");
      TextReader reader(source, size);
      EXPECT_EQ(ReadAll(reader), (std::vector<std::string>{line, line, "Z"}))
          << "buffer " << size << ", length " << length;
    }
  }
}

TEST(TextReader, ReadsTheSourceInBufferSizedPieces) {
  // Linear work: one read per buffer's worth of bytes, not one per line or character.
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "D:\\MAIL\\AREA\r\n";
  StringSource source(bytes);
  TextReader reader(source, 4096);
  EXPECT_EQ(ReadAll(reader).size(), 1000u);
  // 1000 lines of 14 bytes make 14000 bytes: three full reads, one of 1712 bytes and one that
  // returns 0. That is 5, the same as 14000 / 4096 + 2.
  EXPECT_LE(source.reads, static_cast<int>(bytes.size() / 4096 + 2));
}

// A source that fails on its second read.
class FailingSource : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t size) override {
    // Throws before it touches the buffer, so the A of the first read is all the reader ever gets.
    if (++reads_ > 1) throw Failure{FailureCode::kReadFault, "disk error"};
    buffer[0] = 'A';
    (void)size;
    return 1;
  }

 private:
  int reads_ = 0;
};

TEST(TextReader, PassesOnTheFailureOfItsSource) {
  FailingSource source;
  TextReader reader(source, 1);
  // AtEnd uses up the first read and sees the A. ReadLine then needs a second read to find the
  // line's end, and must pass the failure on rather than return "A" as a finished line.
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(FailureOf(reader), FailureCode::kReadFault);
}

}  // namespace
}  // namespace tovrin
