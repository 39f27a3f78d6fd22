/*
 * Holds the wildcard matcher to a table of pattern and name pairs, then checks its running time
 * and the separate test for wildcards. Each row of the table becomes a test of its own through the
 * parameterized suite, which hands pattern and name to MatchesDosPattern and compares the answer
 * with the one expected. The tests share no state and touch no files, so a new rule needs just a
 * new row.
 */
#include "platform/dos/dos_pattern.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tovrin {
namespace {

// A row holds C strings, so a NUL cannot be part of a pattern or a name here. The label becomes
// part of the test's name, so it must be unique in the table and made of letters and digits.
struct PatternCase {
  const char* label;
  const char* pattern;
  const char* name;
  bool matches;
};

// Failure messages name the case.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.label; }

class DosPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPatternTest, Matches) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches)
      << "pattern " << c.pattern << " name " << c.name;
}

// The rows with two stars show why the first fit is not enough. For "*A*B" on "xAyAzB" the first
// star takes "x" and the second has to grow to "yAz" before B meets the last character. With a "c"
// appended, B is found but a character is left over, so the whole name does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosPatternTest,
    ::testing::Values(
        // The message pattern, without regard to case and against the whole name.
        PatternCase{"LowerCase", "*.MSG", "a.msg", true},
        PatternCase{"MixedCase", "*.MSG", "NET.Msg", true},
        PatternCase{"UpperCase", "*.MSG", "1.MSG", true},
        PatternCase{"NothingBeforeTheDot", "*.MSG", ".MSG", true},
        PatternCase{"TwoDots", "*.MSG", "a.b.msg", true},
        PatternCase{"LongerExtension", "*.MSG", "a.msgx", false},
        PatternCase{"ExtensionWithoutDot", "*.MSG", "MSG", false},
        PatternCase{"ShorterExtension", "*.MSG", "a.ms", false},
        PatternCase{"NoDot", "*.MSG", "amsg", false},
        PatternCase{"MessageThenAnotherExtension", "*.MSG", "a.msg.bak", false},
        PatternCase{"EmptyName", "*.MSG", "", false},
        // No 8.3 rules: long names and names without a dot are names like any other.
        PatternCase{"LongNameWithBlanks", "*.MSG", "a very long message name.msg", true},
        PatternCase{"StarTakesTheEmptyName", "*", "", true},
        PatternCase{"StarTakesANameWithoutDot", "*", "NODOT", true},
        PatternCase{"StarDotStarNeedsADot", "*.*", "NODOT", false},
        PatternCase{"StarDotStarTakesADot", "*.*", "A.B", true},
        // A plain name is a whole-name, case-blind comparison.
        PatternCase{"PlainNameWithoutRegardToCase", "TOVRIN.BBS", "tovrin.bbs", true},
        PatternCase{"PlainNameLongerThanTheName", "TOVRIN.BBS", "TOVRIN.BB", false},
        PatternCase{"PlainNameShorterThanTheName", "TOVRIN.BBS", "TOVRIN.BBSX", false},
        PatternCase{"EmptyPatternTakesTheEmptyName", "", "", true},
        PatternCase{"EmptyPatternRefusesAName", "", "A", false},
        // "?" is exactly one character.
        PatternCase{"QueryTakesOneCharacter", "?.MSG", "1.MSG", true},
        PatternCase{"QueryNeedsACharacter", "?.MSG", ".MSG", false},
        PatternCase{"QueryTakesNoMoreThanOne", "?.MSG", "12.MSG", false},
        PatternCase{"QueryTakesTheDot", "A?C", "a.c", true},
        PatternCase{"ThreeQueriesNeedThree", "???", "ab", false},
        // Several stars need backtracking.
        PatternCase{"TwoStarsBacktrack", "*A*B", "xAyAzB", true},
        PatternCase{"TwoStarsMustReachTheEnd", "*A*B", "xAyAzBc", false},
        PatternCase{"StarsBetweenLetters", "A*B*C", "AxxBxxBxxC", true},
        PatternCase{"DoubleStar", "**.msg", "x.MSG", true},
        PatternCase{"StarQueryNeedsACharacter", "*?", "", false},
        PatternCase{"StarQueryStarTakesOne", "*?*", "x", true},
        // Only ASCII letters fold.
        PatternCase{"AtSignIsNotBacktick", "@", "`", false},
        PatternCase{"NonAsciiLettersDoNotFold", "\xC4.MSG", "\xE4.MSG", false}),
    [](const ::testing::TestParamInfo<PatternCase>& test) {
      return std::string(test.param.label);
    });

TEST(DosPattern, ManyStarsOnALongNameFinishQuickly) {
  // Exponential backtracking would never finish this; the greedy matcher does at most
  // pattern times name steps.
  const Text name(20000, 'a');
  // Fifty times "*a" gives 100 characters, and the "b" added below makes 101, so the bound is
  // about two million steps for the 20000 characters of the name.
  Text pattern;
  for (int i = 0; i < 50; ++i) pattern += "*a";
  // The name holds no "b", so the matcher has to run out of places for the last star before it can
  // answer no.
  EXPECT_FALSE(MatchesDosPattern(pattern + "b", name));
  // Without the "b" the fifty letters use fifty characters, and the stars take the other 19950.
  EXPECT_TRUE(MatchesDosPattern(pattern, name));
}

// Either wildcard counts, wherever it stands; a dot alone does not, and an empty pattern has none.
TEST(DosPattern, HasWildcard) {
  EXPECT_TRUE(HasWildcard("*.MSG"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("TOVRIN.BBS"));
  EXPECT_FALSE(HasWildcard(""));
}

}  // namespace
}  // namespace tovrin
