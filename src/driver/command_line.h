#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/console.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace tovrin {

// What a command line asks for. The command tail is the arguments joined with blanks; it is
// read trimmed of blanks at both ends and in any case.
// - The usage text: exactly "/?", "-?", "-h" or "--help".
// - The version: exactly "--version".
// - The preview: exactly "--dry-run" or "-n".
// - Refused: any other tail with a word that looks like an option, in any case and with control
//   characters (a tab) beside it: a word that begins with "--"; a form of the preview ("-n",
//   "/n", "-ns", "-sn", "/ns", "/sn", "-dryrun", "-dry-run", "/dryrun", "/dry-run", "dryrun",
//   "dry-run"); a form of the usage text or the version ("-h", "/h", "-?", "/?", "-help",
//   "/help", "-v", "-version", "/version"). These are what people type for an option, and none
//   of them may start a run.
// - A run: every other tail, the empty one included ("S", "/S", "-s", "/Q", "-x").
enum class CommandLineRequest { kRun, kHelp, kVersion, kPreview, kRefused };

CommandLineRequest RequestOf(const std::vector<Text>& arguments);

// The command tail: the arguments joined with blanks, as DOS hands it to a program.
Text CommandTail(const std::vector<Text>& arguments);

// The usage text, with the host's settings and its manual line: plain lines, each ending in
// "\n".
std::string HelpText(const HostUsage& host);

// The program's name and version on the first line, then its copyright, its licence and the
// absence of any warranty, each on a line of its own.
std::string VersionText();

// The two lines for a refused tail, for standard error: its first word that looks like an
// option, and the option nearest to it.
std::string RefusalText(const std::vector<Text>& arguments);

// The statuses of a command line that asks for no run.
inline constexpr int kRefusedStatus = 2;
inline constexpr int kWriteErrorStatus = 1;

// Answers a command line that asks for no run, from the arguments alone: the usage text (with
// host's lines) or the version to out, or, for a refused tail, the refusal to err. Gives the
// exit status: 0, or 1 with the write error line on err when the answer could not be written
// (a full disk, a closed pipe), or 2 for a refused tail. Nothing, and nothing written, for a
// run or a preview.
std::optional<int> AnswerInsteadOfRun(const std::vector<Text>& arguments, const HostUsage& host,
                                      std::FILE* out, std::FILE* err);
// The same through log writers, each line whole: where they keep priorities (the journal),
// the answer's lines are information and the refusal and the write error line errors.
std::optional<int> AnswerInsteadOfRun(const std::vector<Text>& arguments, const HostUsage& host,
                                      Console& out, Console& err);

// The line that says the output was lost.
inline constexpr char kWriteErrorLine[] = "tovrin: write error\n";

// Puts "tovrin: write error" on err: the output of the answer or the preview was lost.
void ShowWriteError(std::FILE* err);

}  // namespace tovrin
