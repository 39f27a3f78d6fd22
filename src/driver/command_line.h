#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace tovrin {

// What a command line asks for. The command tail (the arguments joined with blanks) asks for
// the usage text or the version only when, trimmed of blanks and in any case, it is exactly
// one of "/?", "-?", "-h", "--help" or "--version"; every other tail asks for a run.
enum class CommandLineRequest { kRun, kHelp, kVersion };

CommandLineRequest RequestOf(const std::vector<Text>& arguments);

// The usage text: plain lines, each ending in "\n", none wider than 79 columns.
std::string HelpText();

// The program's name and version on the first line, then its copyright, its licence and the
// absence of any warranty, each on a line of its own.
std::string VersionText();

// What to write to standard output instead of a run, or nothing when the command line asks
// for a run. Decided from the arguments alone: nothing else is looked at.
std::optional<std::string> AnswerInsteadOfRun(const std::vector<Text>& arguments);

}  // namespace tovrin
