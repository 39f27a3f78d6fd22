#pragma once

#include <regex>
#include <string>
#include <vector>

#include "platform/screen/console.h"

namespace tovrin {

// Whole lines, as they are shown.
class LineConsole : public Console {
 public:
  void SetTextColour(int) override {}
  void ClearScreen() override {}
  void PrintText(const Text& text) override { line_ += text; }
  void NewLine() override {
    lines.push_back(line_);
    line_.clear();
  }
  void SetLinePriority(LinePriority) override {}
  // As on a terminal's screen: the lines only a log holds are not shown.
  void LogLine(const Text&, LinePriority) override {}
  bool WriteFailed() const override { return false; }
  void Flush() override {}
  void Close() override {
    if (!line_.empty()) NewLine();
  }

  std::vector<std::string> lines;

 private:
  std::string line_;
};

// The lines of the run's own texts, as a preview shows them among its notes: without the
// preview's notes ("Line ...", indented ones) and empty lines, the title and the closing lines.
inline std::vector<std::string> RunTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    if (line.empty() || line.starts_with("  ") || line.starts_with("Line ")) continue;
    if (line.starts_with("Thank you for using ") ||
        line == "Deletes message files in listed areas") {
      continue;
    }
    texts.push_back(line);
  }
  return texts;
}

// The screen's lines, and apart from them the lines only a log keeps.
class LoggedConsole : public LineConsole {
 public:
  void LogLine(const Text& text, LinePriority) override { logged.push_back(text); }
  std::vector<Text> logged;
};

// The last of the logged lines that begins "tovrin: ", the counts; empty if there is none.
inline Text CountsOf(const std::vector<Text>& logged) {
  for (auto line = logged.rbegin(); line != logged.rend(); ++line) {
    if (line->starts_with("tovrin: ")) return *line;
  }
  return {};
}

// The run's counts as the preview words them: "2 folders emptied" as "would empty 2 folders".
inline Text InTheConditional(const Text& counts) {
  static const std::regex kRun(
      "^tovrin: ([^,]+), ([0-9,]+ folders?) emptied, ([0-9,]+ files?) deleted, ([0-9,]+) "
      "kept( \\([^)]*\\))?, ([0-9,]+) left after a stop, (.*)$");
  std::smatch m;
  if (!std::regex_match(counts, m, kRun)) return "not the run's counts: " + counts;
  return "tovrin: " + m[1].str() + ", would empty " + m[2].str() + ", would delete " + m[3].str() +
         ", would keep " + m[4].str() + m[5].str() + ", would leave " + m[6].str() +
         " after a stop, " + m[7].str();
}

}  // namespace tovrin
