/*
 * Pins down which command lines are answered with a text in place of a run, and what those texts
 * look like. A table drives RequestOf through whole argument lists; the plain tests then follow
 * AnswerInsteadOfRun to the help and version texts. Both texts are held to printable ASCII and 79
 * columns, one less than the usual 80-column screen.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin {
namespace {

struct RequestCase {
  const char* name;
  std::vector<Text> arguments;
  CommandLineRequest request;
};

// Failure messages name the case.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class CommandLineRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CommandLineRequestTest, OnlyAWholeTailOfHelpOrVersionIsNoRun) {
  EXPECT_EQ(RequestOf(GetParam().arguments), GetParam().request);
}

constexpr CommandLineRequest kRun = CommandLineRequest::kRun;
constexpr CommandLineRequest kHelp = CommandLineRequest::kHelp;
constexpr CommandLineRequest kVersion = CommandLineRequest::kVersion;

// Letter case and surrounding blanks do not count, even blanks in arguments of their own, but a
// tab does: "--help\t" is a run. So is any second word, even a repeated -h, and "--" followed by
// "version" is not joined into one word. The last argument makes each row's name part of the
// test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandLineRequestTest,
    ::testing::Values(
        RequestCase{"SlashQuestion", {"/?"}, kHelp}, RequestCase{"DashQuestion", {"-?"}, kHelp},
        RequestCase{"DashH", {"-h"}, kHelp}, RequestCase{"DashUpperH", {"-H"}, kHelp},
        RequestCase{"DoubleDashHelp", {"--help"}, kHelp},
        RequestCase{"DoubleDashHelpMixedCase", {"--HeLP"}, kHelp},
        RequestCase{"HelpAmidBlanks", {"", " --help ", ""}, kHelp},
        RequestCase{"Version", {"--version"}, kVersion},
        RequestCase{"VersionUpperCase", {"--VERSION"}, kVersion},
        RequestCase{"VersionAfterBlanks", {"  --version"}, kVersion},
        RequestCase{"NoTail", {}, kRun}, RequestCase{"BlanksOnly", {" ", ""}, kRun},
        RequestCase{"SlashS", {"/S"}, kRun}, RequestCase{"DashS", {"-s"}, kRun},
        RequestCase{"Sound", {"sound"}, kRun}, RequestCase{"DryRun", {"--dry-run"}, kRun},
        RequestCase{"HelpThenS", {"--help", "S"}, kRun},
        RequestCase{"HelpTwice", {"-h", "-h"}, kRun},
        RequestCase{"HelpWithTab", {"--help\t"}, kRun}, RequestCase{"HelpGlued", {"--helps"}, kRun},
        RequestCase{"SingleDashHelp", {"-help"}, kRun}, RequestCase{"SlashH", {"/h"}, kRun},
        RequestCase{"DashV", {"-v"}, kRun}, RequestCase{"VersionSplit", {"--", "version"}, kRun},
        RequestCase{"QuestionMarkAlone", {"?"}, kRun}),
    [](const ::testing::TestParamInfo<RequestCase>& test) { return std::string(test.param.name); });

// An empty optional means that there is nothing to answer and the run goes ahead.
TEST(CommandLineTest, AnswersWithTheUsageTextOrTheVersionOrNothing) {
  EXPECT_EQ(AnswerInsteadOfRun({"-h"}), HelpText());
  EXPECT_EQ(AnswerInsteadOfRun({"--version"}), VersionText());
  EXPECT_EQ(AnswerInsteadOfRun({"--dry-run"}), std::nullopt);
  EXPECT_EQ(AnswerInsteadOfRun({}), std::nullopt);
}

// The GNU form: the name and version alone on the first line (scripts read that line), then
// the copyright, the licence and the absence of warranty.
TEST(CommandLineTest, VersionIsTheNameAndVersionThenCopyrightLicenceAndNoWarranty) {
  std::istringstream text(VersionText());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_TRUE(VersionText().ends_with("\n"));
  // Fatal, because lines[4] is read below. getline adds no empty line after the final newline, so
  // five is the exact number of lines.
  ASSERT_EQ(lines.size(), 5u) << VersionText();
  EXPECT_EQ(lines[0], "Tovrin 1.00");
  EXPECT_EQ(lines[1], "Copyright (C) 2026 the Tovrin authors.");
  EXPECT_NE(lines[2].find("MIT"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find("NO WARRANTY"), std::string::npos) << lines[4];
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    // Bytes from 0x80 up fail whether char is signed or not: they are negative in the one case and
    // above 0x7f in the other.
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
  }
}

TEST(CommandLineTest, UsageIsPlainNarrowAndNamesWhatASysopNeeds) {
  const std::string help = HelpText();
  ASSERT_TRUE(help.ends_with("\n"));
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) {
      // The cast keeps the reported byte positive: 0xE9 shows as 233, not as -23 where char is
      // signed.
      EXPECT_TRUE(c >= 0x20 && c < 0x7f)
          << "byte " << int{static_cast<unsigned char>(c)} << " in " << line;
    }
  }
  // The blanks around S keep a capital inside another word from matching.
  for (const char* needed :
       {"*.MSG", "TOVRIN.BBS", "current directory", " S ", "TOVRIN_DRIVE_<letter>",
        "TOVRIN_SPEAKER", "NO_COLOR", "always 0", "no dry run"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
}

// The last line points to the manual as this host has it: a manual page on Linux, the HTML
// manual that comes beside the program on Windows, where there is no man.
TEST(CommandLineTest, UsageEndsWithWhereThisHostsManualIs) {
  const std::string help = HelpText();
  // The search starts before the closing newline and so finds the one that ends the line above: in
  // "a\nb\n" it starts at 2, finds 1 and leaves "b\n". With no earlier newline, npos + 1 wraps to
  // 0 and the whole text is taken.
  const std::string last = help.substr(help.rfind('\n', help.size() - 2) + 1);
#ifdef _WIN32
  EXPECT_EQ(last, "More in tovrin.html, beside tovrin.exe.\n");
  EXPECT_EQ(help.find("man tovrin"), std::string::npos);
#else
  EXPECT_EQ(last, "More in man tovrin.\n");
#endif
}

}  // namespace
}  // namespace tovrin
