#pragma once

#include <cstdio>
#include <string>

#include "platform/screen/console.h"

namespace tovrin {

// Plain text to a stream, as a log is read: no colour, no clearing, no wrapping at 80 columns,
// each text written whole as its code page 437 glyphs in UTF-8 (printable ASCII as it is), and
// "\n" for each NewLine. Line priorities are not shown. A write that fails is noted
// (WriteFailed) and the run goes on.
class PlainConsole : public Console {
 public:
  // Writes to out, which stays open and is not closed.
  explicit PlainConsole(std::FILE* out) : out_(out) {}

  void SetTextColour(int) override {}
  void ClearScreen() override {}
  void PrintText(const Text& text) override;
  void NewLine() override;
  void SetLinePriority(LinePriority) override {}
  bool WriteFailed() const override { return writeFailed_; }
  void Flush() override;
  // Ends a last line that has no line end yet, and writes what is held.
  void Close() override {
    if (!held_.empty()) held_ += '\n';
    Flush();
  }

 private:
  std::FILE* out_;
  std::string held_;
  bool writeFailed_ = false;
};

}  // namespace tovrin
