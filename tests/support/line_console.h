#pragma once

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

}  // namespace tovrin
