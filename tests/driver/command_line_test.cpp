/*
 * Checks what the program makes of its command line before a run begins: which request the
 * arguments amount to, what is then written to which stream with which status, and how the help
 * and version texts are laid out. The table test feeds RequestOf and compares its verdict alone.
 * The tests of answers go through Answer, which gives AnswerInsteadOfRun real streams and reads
 * back what arrived there. The layout tests take HelpText and VersionText as strings and measure
 * columns, widths and bytes, so a change of wording passes while a shifted column fails.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/exit_status.h"
#include "platform/host.h"
#include "platform/linux/settings.h"
#include "platform/windows/settings.h"
#include "support/scratch_file.h"

namespace tovrin {
namespace {

// One command line and the request it must be taken for. The arguments are kept as separate words,
// as a shell would pass them, so that a case can put a blank inside an argument or between two of
// them.
struct RequestCase {
  const char* name;
  std::vector<Text> arguments;
  CommandLineRequest request;
};

// Failure messages name the case.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; TEST_P needs a fixture that carries the parameter type.
class CommandLineRequestTest : public ::testing::TestWithParam<RequestCase> {};

// Checks the verdict alone: nothing is written and no status is involved. Those are left to the
// tests that go through Answer.
TEST_P(CommandLineRequestTest, OnlyAWholeTailOfHelpOrVersionIsNoRun) {
  EXPECT_EQ(RequestOf(GetParam().arguments), GetParam().request);
}

// Short names, so that a row of the table below stays on one line.
constexpr CommandLineRequest kRun = CommandLineRequest::kRun;
constexpr CommandLineRequest kHelp = CommandLineRequest::kHelp;
constexpr CommandLineRequest kVersion = CommandLineRequest::kVersion;
constexpr CommandLineRequest kPreview = CommandLineRequest::kPreview;
constexpr CommandLineRequest kRefused = CommandLineRequest::kRefused;

// The rows mark the borders between the verdicts. Letter case and surrounding blanks do not
// matter, but a tab does: " --help " is help, "--help\t" is refused. A blank inside one argument
// divides words as a new argument does, so "-N /s" is refused like "-n", "S". A slash word such as
// "/S" or "/net" runs, while "/n" and "/help" are refused because they resemble an option. "--",
// "version" is not joined into an option. GoogleTest makes the test names from the first field, so
// a new row needs a unique name of letters and digits.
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
        RequestCase{"DryRun", {"--dry-run"}, kPreview},
        RequestCase{"DryRunUpperCase", {"--DRY-RUN"}, kPreview},
        RequestCase{"DashN", {"-n"}, kPreview}, RequestCase{"DashUpperN", {" -N "}, kPreview},
        RequestCase{"NoTail", {}, kRun}, RequestCase{"BlanksOnly", {" ", ""}, kRun},
        RequestCase{"SlashS", {"/S"}, kRun}, RequestCase{"DashS", {"-s"}, kRun},
        RequestCase{"SlashLowerS", {"/s"}, kRun}, RequestCase{"LetterS", {"S"}, kRun},
        RequestCase{"DashQ", {"-q"}, kRun}, RequestCase{"SlashQ", {"/Q"}, kRun},
        RequestCase{"DashX", {"-x"}, kRun}, RequestCase{"Sound", {"sound"}, kRun},
        RequestCase{"QuestionMarkAlone", {"?"}, kRun}, RequestCase{"LowerS", {"s"}, kRun},
        RequestCase{"SWithATab", {"S\t"}, kRun}, RequestCase{"NAlone", {"n"}, kRun},
        RequestCase{"DashDryAlone", {"-dry"}, kRun},
        RequestCase{"SlashNameOfAnArea", {"/net"}, kRun},
        RequestCase{"HelpTwice", {"-h", "-h"}, kRefused},
        RequestCase{"HelpAfterAWord", {"S", "--help"}, kRefused},
        RequestCase{"VersionAfterAWord", {"S", "--version"}, kRefused},
        RequestCase{"FrobnicateAfterAWord", {"s", "--frobnicate"}, kRefused},
        RequestCase{"HelpAfterAnyWord", {"x", "--help"}, kRefused},
        RequestCase{"DashHAfterAWord", {"S", "-h"}, kRefused},
        RequestCase{"SlashQuestionAfterAWord", {"S", "/?"}, kRefused},
        RequestCase{"DashQuestionAfterAWord", {"S -?"}, kRefused},
        RequestCase{"SlashHelpAfterAWord", {"S", "/HELP"}, kRefused},
        RequestCase{"SlashVersionAfterAWord", {"S", "/version"}, kRefused},
        RequestCase{"SlashH", {"/h"}, kRefused}, RequestCase{"SlashHelp", {"/help"}, kRefused},
        RequestCase{"SlashVersion", {"/Version"}, kRefused},
        RequestCase{"SlashN", {"/n"}, kRefused}, RequestCase{"SlashUpperN", {"/N"}, kRefused},
        RequestCase{"DashDryRunOneDash", {"-dry-run"}, kRefused},
        RequestCase{"DashDryRunJoined", {"-dryrun"}, kRefused},
        RequestCase{"SlashDryRun", {"/dry-run"}, kRefused},
        RequestCase{"SlashDryRunJoined", {"/DryRun"}, kRefused},
        RequestCase{"DryRunWithoutDashes", {"dry-run"}, kRefused},
        RequestCase{"DryRunJoinedWithoutDashes", {"DRYRUN"}, kRefused},
        RequestCase{"DashNGlued", {"-ns"}, kRefused}, RequestCase{"DashNUpperS", {"-nS"}, kRefused},
        RequestCase{"DashSN", {"-sn"}, kRefused}, RequestCase{"SlashNS", {"/ns"}, kRefused},
        RequestCase{"SlashSN", {"/SN"}, kRefused}, RequestCase{"DashNThenATab", {"-n\t"}, kRefused},
        RequestCase{"ATabThenDashN", {"\t-N"}, kRefused},
        RequestCase{"SlashNBesideATab", {"S /n\t"}, kRefused},
        RequestCase{"DashHBesideATab", {"-h\t"}, kRefused},
        RequestCase{"HelpAfterSAndATab", {"S\t--help"}, kRefused},
        RequestCase{"DashNAfterSAndATab", {"s\t-n"}, kRefused},
        RequestCase{"DashNSplitByATab", {"-\tn"}, kRefused},
        RequestCase{"SAndATabAndAWord", {"S\tx"}, kRun},
        RequestCase{"DoubleDashLater", {"S", "--"}, kRefused},
        RequestCase{"DryRunWithS", {"--dry-run", "S"}, kRefused},
        RequestCase{"DashNWithS", {"-n", "S"}, kRefused},
        RequestCase{"DashUpperNWithSlashS", {"-N /s"}, kRefused},
        RequestCase{"DryRunAfterAWord", {"/s", "--dry-run"}, kRefused},
        RequestCase{"HelpThenS", {"--help", "S"}, kRefused},
        RequestCase{"HelpThenVersion", {"--help", "--version"}, kRefused},
        RequestCase{"HelpWithTab", {"--help\t"}, kRefused},
        RequestCase{"HelpGlued", {"--helps"}, kRefused},
        RequestCase{"Frobnicate", {"--frobnicate"}, kRefused},
        RequestCase{"DoubleDashAlone", {"--"}, kRefused},
        RequestCase{"VersionSplit", {"--", "version"}, kRefused},
        RequestCase{"DashV", {"-v"}, kRefused}, RequestCase{"DashUpperV", {"-V"}, kRefused},
        RequestCase{"SingleDashHelp", {"-help"}, kRefused},
        RequestCase{"SingleDashVersion", {"-version"}, kRefused},
        RequestCase{"SingleDashVersionUpperCase", {"-VERSION"}, kRefused},
        RequestCase{"DashVWithS", {"-v", "/s"}, kRefused}),
    [](const ::testing::TestParamInfo<RequestCase>& test) { return std::string(test.param.name); });

// What a command line that asks for no run writes, where, and its status.
struct Answered {
  // Empty when the command line was not answered here and the caller has to go on, with the run or
  // with the preview.
  std::optional<int> status;
  // Stays empty as well when the test passed its own output stream to Answer.
  std::string out;
  // Read back in each case, since the error stream is always a scratch file.
  std::string err;
};

// Calls AnswerInsteadOfRun with this host's usage and returns the status with the text of both
// streams. A test that needs a stream of its own, such as one that cannot be written, passes it as
// out. That stream is not read back or closed here, so it stays the caller's to close.
Answered Answer(const std::vector<Text>& arguments, std::FILE* out = nullptr) {
  ScratchFile outScratch;
  ScratchFile errScratch;
  // The scratch file for output is made even when the caller brings a stream; it is then left
  // unused.
  std::FILE* outFile = out != nullptr ? out : outScratch.get();
  std::FILE* errFile = errScratch.get();
  EXPECT_NE(outFile, nullptr);
  EXPECT_NE(errFile, nullptr);
  // EXPECT_NE records a failure but goes on, and ASSERT_NE cannot be used in a function that
  // returns a value, so this return keeps null streams away from the call below.
  if (outFile == nullptr || errFile == nullptr) return {};
  // The status is filled by the call itself; both texts start empty and are read only after it,
  // when all the output has been written.
  Answered answered{AnswerInsteadOfRun(arguments, UsageOfThisHost(), outFile, errFile), {}, {}};
  if (out == nullptr) answered.out = outScratch.Contents();
  answered.err = errScratch.Contents();
  return answered;
}

// Covers the three outcomes without a refusal: help and version end with status 0 and their text
// on standard output, and a run gives no status and writes nothing.
TEST(CommandLineTest, AnswersWithTheUsageTextOrTheVersionOrNothing) {
  const Answered help = Answer({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, HelpText(UsageOfThisHost()));
  EXPECT_EQ(help.err, "");
  const Answered version = Answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VersionText());
  const Answered run = Answer({"/s"});
  EXPECT_EQ(run.status, std::nullopt);
  // Joining the two texts checks both at once: the sum is empty only if each part is.
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(Answer({}).status, std::nullopt);
  // The preview is the program's to answer, over the host's files.
  for (const char* preview : {"--dry-run", "-N"}) {
    // A preview is recognised as a request of its own, yet comes back here like a run: no status
    // and not a byte written.
    const Answered previewed = Answer({preview});
    EXPECT_EQ(previewed.status, std::nullopt) << preview;
    EXPECT_EQ(previewed.out + previewed.err, "") << preview;
  }
}

// A refused tail names the word that looks like an option and the option nearest to it.
TEST(CommandLineTest, RefusedTailGoesToStandardErrorWithStatusTwo) {
  // A refused command line and the first line of its message, without the leading "tovrin: " that
  // is added in the comparison.
  struct Refused {
    std::vector<Text> tail;
    std::string first;
  };
  // Two wordings are covered. A word that is no option is "unrecognized"; a real option with other
  // words beside it "must be the whole command line". So "S", "/?" gets the second and "S", "/h"
  // the first, and both messages quote the slash word, not the S. The quoted word has lost its
  // blanks (" -n" is shown as '-n') but keeps its letter case, and a tab appears as the two
  // characters \t.
  for (const Refused& c : std::vector<Refused>{
           {{"--frobnicate"},
            "unrecognized option '--frobnicate'; the nearest is: tovrin --version"},
           {{"--hepl"}, "unrecognized option '--hepl'; the nearest is: tovrin --help"},
           {{"--dryrun"}, "unrecognized option '--dryrun'; the nearest is: tovrin --dry-run"},
           {{" -n", "S "}, "option '-n' must be the whole command line; the nearest is: tovrin -n"},
           {{"-V"}, "unrecognized option '-V'; the nearest is: tovrin --version"},
           {{"/N"}, "unrecognized option '/N'; the nearest is: tovrin -n"},
           {{"-sn"}, "unrecognized option '-sn'; the nearest is: tovrin -n"},
           {{"dry-run"}, "unrecognized option 'dry-run'; the nearest is: tovrin --dry-run"},
           {{"-n\t"}, "unrecognized option '-n\\t'; the nearest is: tovrin -n"},
           {{"S", "/?"},
            "option '/?' must be the whole command line; the nearest is: tovrin --help"},
           {{"S", "/h"}, "unrecognized option '/h'; the nearest is: tovrin --help"},
           {{"x", "--HELP"},
            "option '--HELP' must be the whole command line; the nearest is: tovrin --help"},
           {{"--dry-run", "S"},
            "option '--dry-run' must be the whole command line; the nearest is: tovrin "
            "--dry-run"}}) {
    // Each tail is answered on fresh scratch files, so the text compared below belongs to this
    // tail alone.
    const Answered refused = Answer(c.tail);
    EXPECT_EQ(refused.status, 2) << c.first;
    EXPECT_EQ(refused.out, "") << c.first;
    // The whole of standard error is compared, so an additional line or a lost line end fails too.
    // Standard output must stay empty, since a script may be reading it.
    EXPECT_EQ(refused.err, "tovrin: " + c.first + "\nTry 'tovrin --help'.\n");
  }
}

// On Linux, /dev/full can be opened for writing, but writes to it fail as on a full disk. The
// answer must then end with status 1 and say so on standard error, not report success with the
// text lost.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenIsAWriteError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  // A host without the device cannot stage this failure, so the test is skipped there.
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  for (const char* request : {"--help", "--version"}) {
    const Answered lost = Answer({request}, full);
    EXPECT_EQ(lost.status, 1) << request;
    EXPECT_EQ(lost.err, "tovrin: write error\n") << request;
    // The error mark of a stream stays set until it is cleared. Without this the second request
    // would start on a stream already marked, and its result would not show that its own write was
    // noticed.
    std::clearerr(full);
  }
  // The stream was opened here, and Answer leaves it open.
  std::fclose(full);
}

// The GNU form: the name and version alone on the first line (scripts read that line), then
// the copyright, the licence and the absence of warranty.
TEST(CommandLineTest, VersionIsTheNameAndVersionThenCopyrightLicenceAndNoWarranty) {
  std::istringstream text(VersionText());
  std::vector<std::string> lines;
  // std::getline drops the line ends, so the loop cannot tell whether the last line had one; the
  // next check looks at the whole text for that.
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_TRUE(VersionText().ends_with("\n"));
  // An assertion that stops the test, because lines[4] is read below and would lie outside a
  // shorter vector.
  ASSERT_EQ(lines.size(), 5u) << VersionText();
  EXPECT_EQ(lines[0], "Tovrin 1.00");
  EXPECT_EQ(lines[1], "Copyright (C) 2026 the Tovrin authors.");
  EXPECT_NE(lines[2].find("MIT"), std::string::npos) << lines[2];
  EXPECT_NE(lines[4].find("NO WARRANTY"), std::string::npos) << lines[4];
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    // Printable ASCII only. A byte from 0x80 up fails whether char is signed or not: as a signed
    // char it is negative and misses the lower bound, as an unsigned one it misses the upper.
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << line;
  }
}

// Each host's table of settings, in the usage text as that host shows it.
struct HostTable {
  const char* name;
  // A reference to the host's table, not a copy. Both tables can be checked on either host,
  // because HelpText takes the table as an argument.
  const HostUsage& usage;
};

// Cuts the settings section out of each host's help text, looks up each setting's line in it and
// measures where the description begins, then checks the continuation lines and the closing
// pointer to the manual.
TEST(CommandLineTest, UsageNamesEverySettingOfEachHostsTableInItsColumn) {
  for (const HostTable& host :
       {HostTable{"linux", kLinuxUsage}, HostTable{"windows", kWindowsUsage}}) {
    // Adds the host's name to each failure in this round of the loop; otherwise the two tables
    // could not be told apart.
    SCOPED_TRACE(host.name);
    const std::string help = HelpText(host.usage);
    const std::size_t begin = help.find("\nSettings:\n");
    ASSERT_NE(begin, std::string::npos);
    // The section runs from the line end before its heading up to the next blank line. Cutting it
    // out keeps a setting named elsewhere in the help from counting. If no blank line followed,
    // the count would be huge and substr would take the rest of the text.
    const std::string settings = help.substr(begin, help.find("\n\n", begin + 1) - begin);
    std::vector<SettingHelp> all(host.usage.settings.begin(), host.usage.settings.end());
    // This setting is not taken from the host's table, yet the help has to list it on both hosts,
    // so it is added to the list by hand.
    all.push_back({kExitStatusSetting, "=1", ""});
    for (const SettingHelp& setting : all) {
      // The leading line end and two blanks tie the match to the start of a line, so a mention
      // inside another setting's description is not taken for the entry.
      const std::string form = "\n  " + std::string(setting.name) + std::string(setting.value);
      const std::size_t at = settings.find(form);
      ASSERT_NE(at, std::string::npos) << setting.name;
      // Its description starts at the host's column, or two blanks after a wider form.
      const std::size_t start = at + 1;
      // form.size() - 1 is the width of the form without its line end, so the search starts just
      // behind the form and stops at the first letter of the description.
      const std::size_t text = settings.find_first_not_of(' ', start + form.size() - 1);
      const std::size_t column = text - start;
      // With a column of 30, a form 20 wide must have its description at 30. For a form 29 wide,
      // two blanks would pass the column (29 + 2 = 31), so 31 is accepted as well.
      EXPECT_TRUE(column == host.usage.column ||
                  (form.size() - 1 + 2 > host.usage.column && column == form.size() - 1 + 2))
          << setting.name << " at column " << column;
    }
    // Every line below a setting's first starts at the column.
    std::istringstream lines(settings);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << line;
      // A setting's own line is indented by two blanks, so three or more mark a line that goes on
      // with a description.
      if (line.starts_with("   ")) {
        EXPECT_EQ(line.find_first_not_of(' '), host.usage.column) << line;
      }
    }
    EXPECT_TRUE(help.ends_with(host.usage.manual));
  }
}

// The options' descriptions, and the lines that go on with them, start in one column.
TEST(CommandLineTest, UsageOptionsAreInOneColumn) {
  const std::string help = HelpText(UsageOfThisHost());
  // The entry for S is the first of the options, and the blank line after it ends them; that
  // stretch is what the loop reads.
  const std::size_t begin = help.find("\n  S ");
  ASSERT_NE(begin, std::string::npos);
  std::istringstream lines(help.substr(begin + 1, help.find("\n\n", begin) - begin - 1));
  std::set<std::size_t> columns;
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t option = line.find_first_not_of(' ');
    if (option == 2) ++options;
    // In an option's line the description is the first text after a double blank, so single blanks
    // within the option's form do not end it. In "  -x name   text" the double blank is at 9 and
    // the description at 12. Any other line is a continuation, and its own indentation counts.
    columns.insert(option == 2 ? line.find_first_not_of(' ', line.find("  ", option)) : option);
  }
  // The count also guards the check below: had the section been cut too short, one line alone
  // would still give a single column.
  EXPECT_EQ(options, 4);
  EXPECT_EQ(columns.size(), 1u) << "columns: " << columns.size();
}

// Checks that the help can be shown on a plain terminal, at most 79 columns wide and in printable
// ASCII, and that it mentions the words listed at the end.
TEST(CommandLineTest, UsageIsPlainNarrowAndNamesWhatASysopNeeds) {
  const std::string help = HelpText(UsageOfThisHost());
  ASSERT_TRUE(help.ends_with("\n"));
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f)
          << "byte " << int{static_cast<unsigned char>(c)} << " in " << line;
    }
  }
  // " S " is searched with its blanks, so that a capital S within a word does not satisfy it.
  for (const char* needed :
       {"*.MSG", "TOVRIN.BBS", "current directory", " S ", "TOVRIN_DRIVE_<letter>",
        "TOVRIN_SPEAKER", "NO_COLOR", "always 0", "--dry-run", "change nothing"}) {
    EXPECT_NE(help.find(needed), std::string::npos) << needed;
  }
}

// The last line points to the manual as this host has it: a manual page on Linux, the HTML
// manual that comes beside the program on Windows, where there is no man.
TEST(CommandLineTest, UsageEndsWithWhereThisHostsManualIs) {
  const std::string help = HelpText(UsageOfThisHost());
  // The text ends with a line end, so the search starts one character before it and finds the end
  // of the line above. Starting at the very last character would find the final line end and leave
  // an empty string.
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
