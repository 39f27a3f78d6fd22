#pragma once

#include <string>
#include <vector>

#include "doubles/event_log.h"
#include "platform/screen/console.h"
#include "platform/screen/text_screen.h"

namespace tovrin {

// A console that draws on a screen model only, for tests to read: every cell's byte and
// colour, the cursor, the current colour, and a log of the operations in order.
class RecordingConsole : public Console {
 public:
  void SetTextColour(int colour) override;
  void ClearScreen() override;
  void PrintText(const Text& text) override;
  void NewLine() override;
  void SetLinePriority(LinePriority p) override { priority = p; }
  // Kept apart from the screen's operations, in logLines.
  void LogLine(const Text& text, LinePriority p) override {
    logLines.push_back("<" + std::to_string(static_cast<int>(p)) + ">" + text);
  }
  bool WriteFailed() const override { return writeFailed; }
  void Flush() override {}
  void Close() override;

  // The bytes of row 1 to 25, without trailing blanks.
  std::string Row(int row) const { return screen_.Row(row); }
  unsigned char CharAt(int row, int column) const { return screen_.At(row, column).byte; }
  int ColourAt(int row, int column) const { return screen_.At(row, column).colour; }
  int CursorRow() const { return screen_.CursorRow(); }
  int CursorColumn() const { return screen_.CursorColumn(); }
  int Colour() const { return screen_.Colour(); }
  const TextScreen& Screen() const { return screen_; }

  // One entry an operation: "SetTextColour 14", "ClearScreen", "PrintText " followed by the
  // text, "NewLine", "Close".
  std::vector<std::string> log;
  // Every text shown, after the priority in force: "<4>text".
  std::vector<std::string> prioritised;
  LinePriority priority = LinePriority::kInfo;
  // Every line only a log keeps, after its priority: "<4>  reason: no such folder".
  std::vector<std::string> logLines;
  int closeCount = 0;
  bool writeFailed = false;  // what WriteFailed tells
  bool closed = false;
  // When set, every operation but Flush (which shows nothing new) also goes there, with the
  // text in brackets so that every blank shows: "Colour 14", "Clear", "Print[No *.MSG files
  // to Krop in ]", "NewLine", "CloseConsole".
  EventLog* events = nullptr;

 private:
  TextScreen screen_;
};

}  // namespace tovrin
