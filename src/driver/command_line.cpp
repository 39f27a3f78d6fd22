#include "driver/command_line.h"

#include <algorithm>

#include "driver/run.h"
#include "platform/host.h"

namespace tovrin {
namespace {

// The tail as DOS would hand it over, trimmed of blanks at both ends and in lower case.
std::string TrimmedLowerTail(const std::vector<Text>& arguments) {
  std::string tail;
  for (const Text& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  const std::size_t first = tail.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  tail = tail.substr(first, tail.find_last_not_of(' ') - first + 1);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return tail;
}

}  // namespace

CommandLineRequest RequestOf(const std::vector<Text>& arguments) {
  const std::string tail = TrimmedLowerTail(arguments);
  if (tail == "/?" || tail == "-?" || tail == "-h" || tail == "--help") {
    return CommandLineRequest::kHelp;
  }
  if (tail == "--version") return CommandLineRequest::kVersion;
  return CommandLineRequest::kRun;
}

std::string HelpText() {
  return std::string(
             "Usage: tovrin [S]\n"
             "       tovrin --help | --version\n"
             "\n"
             "Deletes every ordinary *.MSG file in each directory listed in TOVRIN.BBS,\n"
             "the list file of the current directory (one DOS path a line, CR LF line\n"
             "ends), and reports each line on the screen. Hidden, system and read-only\n"
             "files are kept.\n"
             "\n"
             "  S             anywhere on the command line (/S, -s, sound): a note on\n"
             "                the speaker for every directory that had message files\n"
             "  -h, --help    show this text and end (also /? and -?)\n"
             "  --version     show the version and end\n"
             "\n"
             "There is no dry run: any other command line starts a real run.\n"
             "\n"
             "Settings:\n") +
         HostSettingsHelp() +
         "\n"
         "The exit code is always 0: read the output to know what happened.\n" +
         HostManualHelp();
}

std::string VersionText() {
  return std::string(kProgramName) + " " + kProgramVersion +
         "\n"
         "Copyright (C) 2026 the Tovrin authors.\n"
         "License MIT: <https://opensource.org/license/mit>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::optional<std::string> AnswerInsteadOfRun(const std::vector<Text>& arguments) {
  switch (RequestOf(arguments)) {
    case CommandLineRequest::kHelp:
      return HelpText();
    case CommandLineRequest::kVersion:
      return VersionText();
    case CommandLineRequest::kRun:
      break;
  }
  return std::nullopt;
}

}  // namespace tovrin
