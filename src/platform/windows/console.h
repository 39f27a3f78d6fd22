#pragma once

#include <memory>
#include <string>

#include "platform/screen/console.h"
#include "platform/environment.h"
#include "platform/screen/text_screen.h"

namespace tovrin {

// The console on standard output, in one of two ways.
//
// On a console, through the Console API: the PC colour is the console attribute (the palette
// is the console's own), every byte goes out as its code page 437 glyph in UTF-16, and the
// program wraps at 80 columns itself. A buffer exactly 80 columns wide moves the cursor to the
// next row as soon as the last column is written, so there no line end of the program's own
// follows a text that filled the last column; in a wider buffer one does. ClearScreen blanks
// the window in the current colour and puts the cursor at its top left. The console's
// attributes and output mode (no escape sequences, wrap at the edge) are those of the run until
// Close, which gives back the original ones.
//
// Redirected (a file, a pipe): plain text laid out as a log is read, line by line: the glyphs
// in UTF-8, each text whole with no wrapping at 80 columns, a CR LF for every NewLine, and one
// more at Close when the last line has none; no colours and no clearing.
//
// Every operation writes its output at once. A write that fails is noted (WriteFailed) and
// the run goes on.
class WindowsConsole : public Console {
 public:
  enum class Mode { kConsole, kPlain };

  // Writes to output (a HANDLE), which stays open. In kConsole mode output must be a console
  // screen buffer; with colours false the console's own attribute stays.
  WindowsConsole(void* output, Mode mode, bool colours);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // The console on standard output: the Console API when it is a console, plain text otherwise;
  // no colours when NO_COLOR (looked up through getenv) is set and not empty.
  static std::unique_ptr<WindowsConsole> ForStandardOutput(const EnvironmentLookup& getenv);

  void SetTextColour(int colour) override;
  void ClearScreen() override;
  void PrintText(const Text& text) override;
  void NewLine() override;
  // Nothing on Windows keeps the priority of a line.
  void SetLinePriority(LinePriority) override {}
  bool WriteFailed() const override { return writeFailed_; }
  void Flush() override;
  // Gives the console back its original attributes and output mode. Later calls do nothing.
  void Close() override;

 private:
  class Output;

  void Write(const std::wstring& out);
  void Write(const std::string& out);
  void BringColour();

  void* output_;
  Mode mode_;
  bool colours_;
  bool closed_ = false;
  bool writeFailed_ = false;
  bool plainLineOpen_ = false;  // redirected: a line has begun and not ended
  bool consoleSaved_ = false;
  unsigned short savedAttributes_ = 7;
  unsigned long savedMode_ = 0;
  int bufferWidth_ = TextScreen::kColumns;
  int colourSent_ = -1;  // the attribute the console has from the program; -1: its own
  TextScreen screen_;
};

}  // namespace tovrin
