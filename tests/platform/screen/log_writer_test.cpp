// The one writer of every output that is not a terminal, over a sink that records each write.
#include "platform/screen/log_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_cases.h"

namespace tovrin {
namespace {

using log_cases::Case;
using Writes = std::vector<std::string>;

// Each write it is given, and an answer that the test sets.
class RecordingSink : public LogSink {
 public:
  // Both arguments are kept by reference, so the caller's variables must outlive the sink. A test
  // can then change the answer between writes and read the record while the writer owns the sink.
  explicit RecordingSink(Writes& writes, const bool& fails) : writes_(writes), fails_(fails) {}

  bool Write(std::string_view bytes) override {
    // The bytes are recorded even when the answer is false, so a test sees attempted writes as
    // well as successful ones.
    writes_.emplace_back(bytes);
    return !fails_;
  }

 private:
  Writes& writes_;
  const bool& fails_;
};

struct Layout {
  std::string_view lineEnd;
  bool priorities;
};

class LogWriterTest : public testing::TestWithParam<Case> {
 protected:
  Writes Draw(Layout layout) {
    Writes writes;
    const bool fails = false;
    {
      // The inner block destroys the writer and its sink before writes is returned, so anything
      // sent at destruction is still in the result.
      LogWriter writer(std::make_unique<RecordingSink>(writes, fails),
                       LogLayout{layout.lineEnd, layout.priorities});
      GetParam().draw(writer);
    }
    return writes;
  }
};

// The bytes are the same with either line end, and each write is one whole line.
TEST_P(LogWriterTest, WritesEachLineWholeInOneCall) {
  for (const Layout layout :
       {Layout{"\n", false}, Layout{"\r\n", false}, Layout{"\n", true}, Layout{"\r\n", true}}) {
    // WithLineEnd adapts the case's stored text to the layout, and Lines cuts it into one entry
    // per expected write. Comparing vectors catches a line split over two writes, which comparing
    // joined bytes would miss.
    const std::string expected = log_cases::WithLineEnd(
        layout.priorities ? GetParam().withPriorities : GetParam().written, layout.lineEnd);
    EXPECT_EQ(Draw(layout), log_cases::Lines(expected, layout.lineEnd))
        << "line end " << (layout.lineEnd.size() == 1 ? "LF" : "CR LF") << ", priorities "
        << layout.priorities;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogWriterTest, testing::ValuesIn(log_cases::All()),
                         [](const testing::TestParamInfo<Case>& c) { return c.param.name; });

TEST(LogWriterHoldingTest, APartialLineIsHeldAcrossFlushAndGoesOutWithItsEnd) {
  Writes writes;
  const bool fails = false;
  LogWriter writer(std::make_unique<RecordingSink>(writes, fails), LogLayout{"\n", false});
  writer.PrintText("Kropping *.MSG files in ");
  writer.Flush();
  writer.PrintText("M:\\NET");
  writer.Flush();
  EXPECT_EQ(writes, Writes{}) << "nothing before the line ends";
  writer.NewLine();
  EXPECT_EQ(writes, Writes{"Kropping *.MSG files in M:\\NET\n"});
}

TEST(LogWriterHoldingTest, AFailedWriteIsNotedAndLaterLinesAreStillTried) {
  Writes writes;
  bool fails = false;
  LogWriter writer(std::make_unique<RecordingSink>(writes, fails), LogLayout{"\n", false});
  writer.PrintText("shown");
  writer.NewLine();
  EXPECT_FALSE(writer.WriteFailed());
  fails = true;
  writer.PrintText("lost");
  writer.NewLine();
  EXPECT_TRUE(writer.WriteFailed());
  fails = false;
  writer.PrintText("next");
  writer.NewLine();
  // The failure flag is sticky: the successful write of "next" does not clear it, and the failed
  // "lost" is not sent a second time.
  EXPECT_TRUE(writer.WriteFailed()) << "a line was lost";
  EXPECT_EQ(writes, (Writes{"shown\n", "lost\n", "next\n"}));
}

TEST(LogWriterPaceTest, BatchedLinesGoOutManyInOneWriteAtAFullBatchAFlushAndTheClose) {
  Writes writes;
  const bool fails = false;
  LogWriter writer(PacedSink(std::make_unique<RecordingSink>(writes, fails), LogPace::kBatched),
                   LogLayout{"\n", false});
  const std::string verdict = "  00000001.MSG: would be deleted";
  std::size_t lines = 0;
  std::size_t bytes = 0;
  // Each turn adds 33 bytes, 32 of text and one line end. The loop stops on the first line that
  // reaches or passes kBatch, so bytes can exceed it by at most 32.
  while (bytes < BatchedSink::kBatch) {
    writer.PrintText(verdict);
    writer.NewLine();
    ++lines;
    bytes += verdict.size() + 1;
  }
  ASSERT_EQ(writes.size(), 1U) << "one write for a full batch";
  EXPECT_EQ(writes[0].size(), bytes) << "whole lines only";
  writer.PrintText("Line 2: D:\\NET");
  writer.NewLine();
  writer.PrintText("held");
  EXPECT_EQ(writes.size(), 1U) << "nothing more before a flush";
  writer.Flush();
  ASSERT_EQ(writes.size(), 2U);
  EXPECT_EQ(writes[1], "Line 2: D:\\NET\n")
      << "a flush writes the ended lines, never a partial one";
  // The text held back by the flush gets its end here but stays in the batch. Close then adds a
  // line end to the partial "last" and sends both lines in one write.
  writer.NewLine();
  writer.PrintText("last");
  writer.Close();
  ASSERT_EQ(writes.size(), 3U);
  EXPECT_EQ(writes[2], "held\nlast\n");
  // More than 100 lines of 33 bytes needs a kBatch above 3300, so a batch cut down to a few lines
  // would fail here.
  EXPECT_GT(lines, 100U);
}

TEST(LogWriterPaceTest, EachLineGoesOutAsItEndsWhenNotBatched) {
  Writes writes;
  const bool fails = false;
  LogWriter writer(PacedSink(std::make_unique<RecordingSink>(writes, fails), LogPace::kEachLine),
                   LogLayout{"\n", false});
  writer.PrintText("one");
  writer.NewLine();
  writer.PrintText("two");
  writer.NewLine();
  EXPECT_EQ(writes, (Writes{"one\n", "two\n"}));
}

}  // namespace
}  // namespace tovrin
