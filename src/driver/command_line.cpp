#include "driver/command_line.h"

#include <algorithm>
#include <memory>

#include "driver/exit_status.h"
#include "driver/run.h"
#include "platform/screen/log_writer.h"

namespace tovrin {
namespace {

// The tail as DOS would hand it over, trimmed of blanks at both ends.
std::string TrimmedTail(const std::vector<Text>& arguments) {
  const std::string tail = CommandTail(arguments);
  const std::size_t first = tail.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return tail.substr(first, tail.find_last_not_of(' ') - first + 1);
}

std::string TrimmedLowerTail(const std::vector<Text>& arguments) {
  return LowerAscii(TrimmedTail(arguments));
}

// The settings every host has, after the host's own.
constexpr SettingHelp kPortableSettings[] = {
    {kExitStatusSetting, "=1",
     "end with a status a scheduler can act on:\n0 no report, 1 a line or the list reported\n"
     "or the output lost, 2 an Error line, 3 a break"},
};

// Each setting's form from the third column, and what it does from the host's column on: on
// the same line when the form leaves room for two blanks, and on lines of their own below it.
void AppendSettings(std::string& text, std::span<const SettingHelp> settings, std::size_t column) {
  for (const SettingHelp& setting : settings) {
    std::string line = "  ";
    line.append(setting.name).append(setting.value);
    line.resize(std::max(line.size() + 2, column), ' ');
    std::string_view does = setting.does;
    for (;;) {
      const std::size_t end = std::min(does.find('\n'), does.size());
      line.append(does.substr(0, end)).append("\n");
      text += line;
      if (end == does.size()) break;
      does.remove_prefix(end + 1);
      line.assign(column, ' ');
    }
  }
}

// The blank-separated words of a tail.
std::vector<std::string> WordsOf(const std::string& tail) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = tail.find_first_not_of(' ', at)) != std::string::npos) {
    // A last word has no blank after it, so min turns npos into the tail's size. For "s  -n" the
    // words span 0 to 1 and 3 to 5, and the search from 5 ends the loop.
    const std::size_t end = std::min(tail.find(' ', at), tail.size());
    words.push_back(tail.substr(at, end - at));
    at = end;
  }
  return words;
}

// The options a command line may be, each only as the whole tail.
constexpr std::string_view kWholeTailOptions[] = {"--help",    "-h",        "-?", "/?",
                                                  "--version", "--dry-run", "-n"};

// The words people type for the preview, the usage text or the version, in lower case: the
// first that is near a word names the option it is near.
struct NearMiss {
  std::string_view word;
  std::string_view option;
};
constexpr NearMiss kNearMisses[] = {
    {"-n", "-n"},
    {"/n", "-n"},
    {"-ns", "-n"},
    {"-sn", "-n"},
    {"/ns", "-n"},
    {"/sn", "-n"},
    {"-dryrun", "--dry-run"},
    {"-dry-run", "--dry-run"},
    {"/dryrun", "--dry-run"},
    {"/dry-run", "--dry-run"},
    {"dryrun", "--dry-run"},
    {"dry-run", "--dry-run"},
    {"-h", "--help"},
    {"/h", "--help"},
    {"-?", "--help"},
    {"/?", "--help"},
    {"-help", "--help"},
    {"/help", "--help"},
    {"-v", "--version"},
    {"-version", "--version"},
    {"/version", "--version"},
};

// The number of one-character edits that turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The option a bare word (lower case, no control character) is near, or nothing.
std::optional<std::string_view> NearestOptionOfBare(const std::string& bare) {
  for (const NearMiss& miss : kNearMisses) {
    if (bare == miss.word) return miss.option;
  }
  if (!bare.starts_with("--")) return std::nullopt;
  std::string_view nearest;
  std::size_t distance = SIZE_MAX;
  for (const std::string_view option : {"--help", "--version", "--dry-run"}) {
    if (const std::size_t d = EditDistance(bare, option); d < distance) {
      distance = d;
      nearest = option;
    }
  }
  return nearest;
}

// The option a word of the tail is near, for a word that looks like one: any word that begins
// with "--", and the forms of the preview, the usage text and the version, in any case and with
// control characters (a tab) beside them or between them and the rest of the word. Nothing for
// every other word.
std::optional<std::string_view> NearestOption(const std::string& word) {
  const std::string lower = LowerAscii(word);
  std::string joined;
  std::string piece;
  for (std::size_t at = 0; at <= lower.size(); ++at) {
    if (at < lower.size() && !IsControl(lower[at])) {
      piece += lower[at];
      joined += lower[at];
      continue;
    }
    if (const std::optional<std::string_view> nearest = NearestOptionOfBare(piece)) return nearest;
    piece.clear();
  }
  return NearestOptionOfBare(joined);
}

// The word as it can be shown between quotes: a control character written as \t or \xNN.
std::string Shown(const std::string& word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : word) {
    if (c == '\t') {
      shown += "\\t";
    } else if (IsControl(c)) {
      const auto byte = static_cast<unsigned char>(c);
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

Text CommandTail(const std::vector<Text>& arguments) {
  Text tail;
  for (const Text& argument : arguments) {
    if (!tail.empty()) tail += ' ';
    tail += argument;
  }
  return tail;
}

CommandLineRequest RequestOf(const std::vector<Text>& arguments) {
  const std::string tail = TrimmedLowerTail(arguments);
  if (tail == "/?" || tail == "-?" || tail == "-h" || tail == "--help") {
    return CommandLineRequest::kHelp;
  }
  if (tail == "--version") return CommandLineRequest::kVersion;
  if (tail == "--dry-run" || tail == "-n") return CommandLineRequest::kPreview;
  const std::vector<std::string> words = WordsOf(tail);
  if (std::any_of(words.begin(), words.end(),
                  [](const std::string& word) { return NearestOption(word).has_value(); })) {
    return CommandLineRequest::kRefused;
  }
  return CommandLineRequest::kRun;
}

std::string HelpText(const HostUsage& host) {
  std::string text(
      "Usage: tovrin [S]\n"
      "       tovrin --dry-run | -n\n"
      "       tovrin --help | --version\n"
      "\n"
      "Deletes every ordinary *.MSG file in each directory listed in TOVRIN.BBS,\n"
      "the list file of the current directory (one DOS path a line, CR LF line\n"
      "ends), and reports each line on the screen. Hidden, system and read-only\n"
      "files are kept.\n"
      "\n"
      "  S              anywhere on the command line (/S, -s, sound): a note on the\n"
      "                 speaker for every directory that had message files\n"
      "  -n, --dry-run  show what a run would do, line by line and file by file,\n"
      "                 and change nothing: plain text, no pauses, no sound; exit\n"
      "                 status 0 no report, 1 a line or the list reported, 2 an\n"
      "                 Error line\n"
      "  -h, --help     show this text and end (also /? and -?)\n"
      "  --version      show the version and end\n"
      "\n"
      "Any other command line with a word that looks like an option (one that\n"
      "begins with --, or a form of -n, --dry-run, -h, /?, -v or --version, such\n"
      "as /n, -ns, -dry-run or S --help) is refused: it starts no run, names\n"
      "the nearest option and exits with 2.\n"
      "\n"
      "Settings:\n");
  AppendSettings(text, host.settings, host.column);
  AppendSettings(text, kPortableSettings, host.column);
  text +=
      "\n"
      "Without TOVRIN_EXIT_STATUS (or with 0) the exit code is always 0: read the\n"
      "output to know what happened.\n";
  text += host.manual;
  return text;
}

std::string VersionText() {
  return std::string(kProgramName) + " " + kProgramVersion +
         "\n"
         "Copyright (C) 2026 the Tovrin authors.\n"
         "License MIT: <https://opensource.org/license/mit>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::optional<int> AnswerInsteadOfRun(const std::vector<Text>& arguments, const HostUsage& host,
                                      std::FILE* out, std::FILE* err) {
  LogWriter outLog(std::make_unique<StreamSink>(out), LogLayout{});
  LogWriter errLog(std::make_unique<StreamSink>(err), LogLayout{});
  return AnswerInsteadOfRun(arguments, host, outLog, errLog);
}

std::optional<int> AnswerInsteadOfRun(const std::vector<Text>& arguments, const HostUsage& host,
                                      Console& out, Console& err) {
  // Each line whole, under its priority where the output keeps priorities.
  const auto write = [](Console& to, const std::string& text, LinePriority priority) {
    to.SetLinePriority(priority);
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', begin)) {
      to.PrintText(text.substr(begin, end - begin));
      to.NewLine();
      begin = end + 1;
    }
    to.Close();
  };
  std::string answer;
  switch (RequestOf(arguments)) {
    case CommandLineRequest::kHelp:
      answer = HelpText(host);
      break;
    case CommandLineRequest::kVersion:
      answer = VersionText();
      break;
    case CommandLineRequest::kRefused:
      write(err, RefusalText(arguments), LinePriority::kError);
      return kRefusedStatus;
    case CommandLineRequest::kRun:
    case CommandLineRequest::kPreview:
      return std::nullopt;
  }
  // An answer that cannot be written is an error, as for any tool whose output is lost.
  write(out, answer, LinePriority::kInfo);
  if (out.WriteFailed()) {
    write(err, kWriteErrorLine, LinePriority::kError);
    return kWriteErrorStatus;
  }
  return 0;
}

void ShowWriteError(std::FILE* err) {
  std::fwrite(kWriteErrorLine, 1, sizeof kWriteErrorLine - 1, err);
  std::fflush(err);
}

std::string RefusalText(const std::vector<Text>& arguments) {
  static constexpr char kTry[] = "Try 'tovrin --help'.\n";
  for (const std::string& word : WordsOf(TrimmedTail(arguments))) {
    const std::optional<std::string_view> nearest = NearestOption(word);
    if (!nearest) continue;
    const std::string bare = LowerAscii(word);
    const bool anOption = std::find(std::begin(kWholeTailOptions), std::end(kWholeTailOptions),
                                    bare) != std::end(kWholeTailOptions);
    return "tovrin: " +
           std::string(anOption ? "option '" + Shown(word) + "' must be the whole command line"
                                : "unrecognized option '" + Shown(word) + "'") +
           "; the nearest is: tovrin " + std::string(*nearest) + "\n" + kTry;
  }
  return "tovrin: unrecognized command line '" + Shown(TrimmedTail(arguments)) + "'\n" + kTry;
}

}  // namespace tovrin
