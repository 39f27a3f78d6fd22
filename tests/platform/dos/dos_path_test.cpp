#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/failure.h"

namespace tovrin {
namespace {

// Current drive D; D is in \MAIL\NET, E in \OLD, every other drive at its root.
CurrentDirectories Currents() {
  CurrentDirectories current;
  current['D' - 'A'] = {"MAIL", "NET"};
  current['E' - 'A'] = {"OLD"};
  return current;
}

struct ResolveCase {
  const char* label;
  const char* path;
  const char* expected;  // FormatDosPath of the result
};

// Failure messages name the case.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

class ResolveDosPathTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveDosPathTest, Resolves) {
  const ResolveCase& c = GetParam();
  EXPECT_EQ(FormatDosPath(ResolveDosPath(c.path, 'D', Currents())), c.expected) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ResolveDosPathTest,
    ::testing::Values(
        // Full paths, case kept, lower-case drive upper-cased.
        ResolveCase{"FullPath", "C:\\BBS\\MAIL", "C:\\BBS\\MAIL"},
        ResolveCase{"LowerCaseDriveUpperCased", "c:\\bbs\\Mail", "C:\\bbs\\Mail"},
        ResolveCase{"RootOfAnotherDrive", "E:\\", "E:\\"},
        ResolveCase{"RootOfALowerCaseDrive", "e:\\", "E:\\"},
        // Root of the current drive, relative to the current directory of the current drive.
        ResolveCase{"FromTheRootOfTheCurrentDrive", "\\AREA", "D:\\AREA"},
        ResolveCase{"RootOfTheCurrentDrive", "\\", "D:\\"},
        ResolveCase{"RelativeToTheCurrentDirectory", "AREA\\IN", "D:\\MAIL\\NET\\AREA\\IN"},
        // Drive and colon: from that drive's current directory.
        ResolveCase{"RelativeToAnotherDrivesDirectory", "E:NEW", "E:\\OLD\\NEW"},
        ResolveCase{"DriveAloneIsItsDirectory", "E:", "E:\\OLD"},
        ResolveCase{"CurrentDriveAloneIsItsDirectory", "d:", "D:\\MAIL\\NET"},
        ResolveCase{"DriveAloneAtItsRoot", "F:", "F:\\"},
        ResolveCase{"RelativeOnADriveAtItsRoot", "F:SUB", "F:\\SUB"},
        // Both separators, doubled and trailing separators.
        ResolveCase{"ForwardSlashes", "C:/BBS/MAIL", "C:\\BBS\\MAIL"},
        ResolveCase{"MixedAndTrailingSeparators", "C:\\BBS/MAIL\\", "C:\\BBS\\MAIL"},
        ResolveCase{"DoubledSeparators", "C:\\\\BBS\\\\\\MAIL", "C:\\BBS\\MAIL"},
        ResolveCase{"DoubledForwardSlashesFromTheRoot", "//AREA//", "D:\\AREA"},
        // "." and "..", resolved on the names.
        ResolveCase{"DotsAreDropped", "C:\\BBS\\.\\MAIL\\.", "C:\\BBS\\MAIL"},
        ResolveCase{"DotIsTheCurrentDirectory", ".", "D:\\MAIL\\NET"},
        ResolveCase{"DotDotIsTheParent", "..", "D:\\MAIL"},
        ResolveCase{"DotDotTwiceReachesTheRoot", "..\\..", "D:\\"},
        ResolveCase{"DotDotInAFullPath", "C:\\BBS\\..\\MAIL", "C:\\MAIL"},
        ResolveCase{"DotDotOnAnotherDrive", "E:..", "E:\\"},
        ResolveCase{"DotDotBackToTheRoot", "C:\\A\\B\\..\\..", "C:\\"},
        // Names that only look special stay names.
        ResolveCase{"ThreeDotsIsAName", "C:\\...", "C:\\..."},
        ResolveCase{"LeadingDotIsAName", "C:\\.MSG", "C:\\.MSG"},
        ResolveCase{"BlankInAName", "C:\\TWO WORDS", "C:\\TWO WORDS"}),
    [](const ::testing::TestParamInfo<ResolveCase>& test) {
      return std::string(test.param.label);
    });

struct RefusedCase {
  const char* label;
  std::string path;
  FailureCode code;
};

// Failure messages name the case.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class RefusedDosPathTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDosPathTest, Fails) {
  const RefusedCase& c = GetParam();
  try {
    ResolveDosPath(c.path, 'D', Currents());
    ADD_FAILURE() << "resolved: " << c.path;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, c.code) << c.path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedDosPathTest,
    ::testing::Values(
        RefusedCase{"Empty", "", FailureCode::kPathNotFound},
        // ".." above a root never leaves the drive.
        RefusedCase{"DotDotAboveTheRoot", "C:\\..", FailureCode::kPathNotFound},
        RefusedCase{"DotDotAboveTheCurrentRoot", "\\..", FailureCode::kPathNotFound},
        RefusedCase{"DotDotAboveTheRootFromTheCurrentDirectory", "..\\..\\..",
                    FailureCode::kPathNotFound},
        RefusedCase{"DotDotAboveADrivesRoot", "F:..", FailureCode::kPathNotFound},
        RefusedCase{"DotDotAboveTheRootAndBack", "C:\\A\\..\\..\\A", FailureCode::kPathNotFound},
        // Wildcards and NUL are refused, also where ".." would fail or a drive is bad.
        RefusedCase{"Star", "C:\\MAIL\\*.MSG", FailureCode::kPathNotFound},
        RefusedCase{"Query", "C:\\MAI?", FailureCode::kPathNotFound},
        RefusedCase{"StarAlone", "*", FailureCode::kPathNotFound},
        RefusedCase{"StarOnABadDrive", "1:\\*", FailureCode::kPathNotFound},
        RefusedCase{"NulInAName", std::string("C:\\A\0B", 6), FailureCode::kPathNotFound},
        RefusedCase{"NulInARelativePath", std::string("A\0B", 3), FailureCode::kPathNotFound},
        RefusedCase{"NulAlone", std::string("\0", 1), FailureCode::kPathNotFound},
        // Colons anywhere but after a leading drive letter.
        RefusedCase{"ColonInAName", "C:\\MAIL:NET", FailureCode::kPathNotFound},
        RefusedCase{"DoubleColon", "C::", FailureCode::kPathNotFound},
        RefusedCase{"ColonWithoutDrive", ":\\MAIL", FailureCode::kPathNotFound},
        RefusedCase{"TwoLetterDrive", "AB:\\MAIL", FailureCode::kPathNotFound},
        RefusedCase{"ColonAfterAName", "MAIL:", FailureCode::kPathNotFound},
        // A colon after something other than a letter.
        RefusedCase{"DigitDrive", "1:\\MAIL", FailureCode::kInvalidDrive},
        RefusedCase{"BackslashDrive", "\\:", FailureCode::kInvalidDrive},
        RefusedCase{"AtSignDrive", "@:", FailureCode::kInvalidDrive},
        RefusedCase{"BracketDrive", "[:\\", FailureCode::kInvalidDrive}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) {
      return std::string(test.param.label);
    });

TEST(ResolveDosPath, LowerCaseCurrentDriveIsThatDrive) {
  EXPECT_EQ(ResolveDosPath("AREA", 'e', Currents()), (DosPath{'E', {"OLD", "AREA"}}));
}

TEST(ResolveDosPath, KeepsTheCaseOfEveryName) {
  EXPECT_EQ(ResolveDosPath("d:\\Mail\\nEt", 'C', Currents()), (DosPath{'D', {"Mail", "nEt"}}));
}

TEST(FormatDosPath, WritesRootsAndPaths) {
  EXPECT_EQ(FormatDosPath(DosPath{'C', {}}), "C:\\");
  EXPECT_EQ(FormatDosPath(DosPath{'Z', {"bbs"}}), "Z:\\bbs");
  EXPECT_EQ(FormatDosPath(DosPath{'D', {"MAIL", "Net"}}), "D:\\MAIL\\Net");
}

TEST(DriveLetter, UpperCasesLettersAndRefusesTheRest) {
  EXPECT_EQ(DriveLetter('a'), 'A');
  EXPECT_EQ(DriveLetter('z'), 'Z');
  EXPECT_EQ(DriveLetter('A'), 'A');
  EXPECT_EQ(DriveLetter('Z'), 'Z');
  for (char c : std::string("@[`{09 \\:\0", 10)) EXPECT_EQ(DriveLetter(c), 0) << int(c);
  EXPECT_EQ(DriveLetter(static_cast<char>(0xC4)), 0);  // no letter outside ASCII
}

TEST(SameNameIgnoringCase, IgnoresOnlyAsciiCase) {
  EXPECT_TRUE(SameNameIgnoringCase("TOVRIN.BBS", "tovrin.bbs"));
  EXPECT_TRUE(SameNameIgnoringCase("Net", "nET"));
  EXPECT_TRUE(SameNameIgnoringCase("", ""));
  EXPECT_FALSE(SameNameIgnoringCase("NET", "NETS"));
  EXPECT_FALSE(SameNameIgnoringCase("NET", "NEU"));
  EXPECT_FALSE(SameNameIgnoringCase("@", "`"));  // 0x40 and 0x60 differ by the case bit only
  EXPECT_FALSE(SameNameIgnoringCase("[", "{"));
  EXPECT_FALSE(SameNameIgnoringCase("\xC4", "\xE4"));  // Latin-1 A and a umlaut stay apart
}

}  // namespace
}  // namespace tovrin
