/*
 * Runs SplitWords over a table of cases and compares both its outputs, the word list and the
 * count, with what each case expects. The test body copies the case's starting list, splits into
 * that copy and checks it, so new behaviour is covered by adding a row. Some starting lists hold
 * text because words are appended to the elements, and elements that receive no word must keep
 * what they had.
 */
#include "list/split_words.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tovrin {
namespace {

struct SplitCase {
  const char* name;
  Text text;
  std::vector<Text> before;  // the elements as the caller hands them over: maxWords of them
  std::int16_t maxWords;
  Text delimiter;
  std::int16_t count;
  std::vector<Text> after;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitWordsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, StoresWordsAndCount) {
  const SplitCase& c = GetParam();
  // Stops before the call when a row contradicts itself, since SplitWords is told the list's
  // length only through maxWords.
  ASSERT_EQ(c.before.size(), static_cast<std::size_t>(c.maxWords)) << "the caller's list";
  std::vector<Text> words = c.before;
  // No case expects this value, so a count left unwritten is caught even where 0 is right.
  std::int16_t count = -7;
  SplitWords(c.text, words, c.maxWords, count, c.delimiter);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(words, c.after);
}

// The text with a NUL inside is built with its length, because conversion from a plain literal
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWordsTest,
    ::testing::Values(
        SplitCase{"EmptyText", "", {"a", "", "", "", "e"}, 5, " ", 0, {"a", "", "", "", "e"}},
        SplitCase{"OnlyDelimiters", "   ", {"X"}, 1, " ", 0, {"X"}},
        SplitCase{"RunsOfDelimiters",
                  "ab  cd ",
                  {"", "", "3", "4", "5"},
                  5,
                  " ",
                  2,
                  {"ab", "cd", "3", "4", "5"}},
        SplitCase{"StopsAtMaxWords", "D:\\MAIL OLD", {""}, 1, " ", 1, {"D:\\MAIL"}},
        SplitCase{"LeadingBlanks", "  D:\\MAIL OLD", {""}, 1, " ", 1, {"D:\\MAIL"}},
        SplitCase{"ZeroWords", "abc def", {}, 0, " ", 0, {}},
        SplitCase{"AppendsToElement", "AB", {"X"}, 1, " ", 1, {"XAB"}},
        SplitCase{"EmptyDelimiterSeparatesNothing", "a b", {"", "", ""}, 3, "", 1, {"a b", "", ""}},
        SplitCase{
            "LongDelimiterSeparatesNothing", "a  b", {"", "", ""}, 3, "  ", 1, {"a  b", "", ""}},
        SplitCase{"CaseSensitive", "AXB", {"", ""}, 2, "x", 1, {"AXB", ""}},
        SplitCase{"TabIsPartOfWord", "D:\\MAIL\tOLD", {""}, 1, " ", 1, {"D:\\MAIL\tOLD"}},
        SplitCase{"OtherDelimiter", "a,b,,c", {"", "", ""}, 3, ",", 3, {"a", "b", "c"}},
        SplitCase{"NulAndHighBytes",
                  Text("a\0\xff b", 5),
                  {"", ""},
                  2,
                  " ",
                  2,
                  {Text("a\0\xff", 3), "b"}}),
    [](const auto& tpi) { return tpi.param.name; });

}  // namespace
}  // namespace tovrin
