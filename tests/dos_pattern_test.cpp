#include "platform/dos_pattern.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class DosPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPatternTest, Matches) {
  const PatternCase& c = GetParam();
  // Pattern and name are printed because the values compared are just two booleans.
  EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.matches)
      << "pattern " << c.pattern << " name " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DosPatternTest,
    ::testing::Values(
        // The message pattern, without regard to case and against the whole name.
        PatternCase{"*.MSG", "a.msg", true}, PatternCase{"*.MSG", "NET.Msg", true},
        PatternCase{"*.MSG", "1.MSG", true}, PatternCase{"*.MSG", ".MSG", true},
        PatternCase{"*.MSG", "a.b.msg", true}, PatternCase{"*.MSG", "a.msgx", false},
        PatternCase{"*.MSG", "MSG", false}, PatternCase{"*.MSG", "a.ms", false},
        PatternCase{"*.MSG", "amsg", false}, PatternCase{"*.MSG", "a.msg.bak", false},
        PatternCase{"*.MSG", "", false},
        // No 8.3 rules: long names and names without a dot are names like any other.
        PatternCase{"*.MSG", "a very long message name.msg", true}, PatternCase{"*", "", true},
        PatternCase{"*", "NODOT", true}, PatternCase{"*.*", "NODOT", false},
        PatternCase{"*.*", "A.B", true},
        // A plain name is a whole-name, case-blind comparison.
        PatternCase{"TOVRIN.BBS", "tovrin.bbs", true},
        PatternCase{"TOVRIN.BBS", "TOVRIN.BB", false},
        PatternCase{"TOVRIN.BBS", "TOVRIN.BBSX", false}, PatternCase{"", "", true},
        PatternCase{"", "A", false},
        // "?" is exactly one character.
        PatternCase{"?.MSG", "1.MSG", true}, PatternCase{"?.MSG", ".MSG", false},
        PatternCase{"?.MSG", "12.MSG", false}, PatternCase{"A?C", "a.c", true},
        PatternCase{"???", "ab", false},
        // Several stars need backtracking.
        PatternCase{"*A*B", "xAyAzB", true}, PatternCase{"*A*B", "xAyAzBc", false},
        PatternCase{"A*B*C", "AxxBxxBxxC", true}, PatternCase{"**.msg", "x.MSG", true},
        PatternCase{"*?", "", false}, PatternCase{"*?*", "x", true},
        // Only ASCII letters fold.
        PatternCase{"@", "`", false}, PatternCase{"\xC4.MSG", "\xE4.MSG", false}));

// The limit is about 100 pattern characters times 20000 name characters, some two million steps.
TEST(DosPattern, ManyStarsOnALongNameFinishQuickly) {
  // Exponential backtracking would never finish this; the greedy matcher does at most
  // pattern times name steps.
  const Text name(20000, 'a');
  Text pattern;
  for (int i = 0; i < 50; ++i) pattern += "*a";
  // The name has no "b", so the match fails only at the last pattern character, after every way of
  // sharing out the letters could have been tried.
  EXPECT_FALSE(MatchesDosPattern(pattern + "b", name));
  // The 50 letters of the pattern take 50 characters and the stars share the other 19950.
  EXPECT_TRUE(MatchesDosPattern(pattern, name));
}

// Tells patterns from plain names; the empty string counts as a plain name.
TEST(DosPattern, HasWildcard) {
  EXPECT_TRUE(HasWildcard("*.MSG"));
  EXPECT_TRUE(HasWildcard("A?"));
  EXPECT_FALSE(HasWildcard("TOVRIN.BBS"));
  EXPECT_FALSE(HasWildcard(""));
}

}  // namespace
}  // namespace tovrin
