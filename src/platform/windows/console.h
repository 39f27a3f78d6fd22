#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/screen/console.h"
#include "platform/screen/log_writer.h"
#include "platform/screen/text_screen.h"

namespace tovrin {

// The console on a console screen buffer, through the Console API: the PC colour is the console
// attribute (the palette is the console's own), every byte goes out as its code page 437 glyph
// in UTF-16, and the program wraps at 80 columns itself. A buffer exactly 80 columns wide moves
// the cursor to the next row as soon as the last column is written, so there no line end of the
// program's own follows a text that filled the last column; in a wider buffer one does.
// ClearScreen blanks the window in the current colour and puts the cursor at its top left. The
// console's attributes and output mode (no escape sequences, wrap at the edge) are those of the
// run until Close, which gives back the original ones.
//
// The text of the operations is held until a line ends (NewLine), a colour changes, or Flush or
// Close comes, whichever is first, and then goes out in one write: a progress line reaches the
// console whole, and before whatever the program does next. A text that fills the last column
// of an 80-column buffer ends a write there, where the console moves to the next row itself. A
// write that fails is noted (WriteFailed) and the run goes on.
class WindowsConsole : public Console {
 public:
  // Writes to output (a HANDLE to a console screen buffer), which stays open. With colours
  // false the console's own attribute stays.
  WindowsConsole(void* output, bool colours);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void SetTextColour(int colour) override;
  void ClearScreen() override;
  void PrintText(const Text& text) override;
  void NewLine() override;
  // A console shows nothing of it.
  void SetLinePriority(LinePriority) override {}
  // A screen shows nothing of it.
  void LogLine(const Text&, LinePriority) override {}
  bool WriteFailed() const override { return writeFailed_; }
  // Writes what is held, if anything.
  void Flush() override;
  // Writes what is held and gives the console back its original attributes and output mode.
  // Later calls, and every operation after, do nothing.
  void Close() override;

 private:
  class Output;

  void BringColour();
  void Send();

  void* output_;
  bool colours_;
  bool closed_ = false;
  bool writeFailed_ = false;
  bool consoleSaved_ = false;
  unsigned short savedAttributes_ = 7;
  unsigned long savedMode_ = 0;
  int bufferWidth_ = TextScreen::kColumns;
  int colourSent_ = -1;  // the attribute the console has from the program; -1: its own
  std::wstring held_;    // text not yet written
  TextScreen screen_;
};

// The bytes of a log, written to a file or a pipe (a HANDLE) that stays open.
class WindowsLogSink : public LogSink {
 public:
  explicit WindowsLogSink(void* output) : output_(output) {}

  // One WriteFile, more only where it takes part of the bytes; gives up on an error (a closed
  // pipe, a full disk).
  bool Write(std::string_view bytes) override;

 private:
  void* output_;
};

// The console on output (a HANDLE), with settings looked up through getenv: on a console its
// screen, with colours unless NO_COLOR is set and not empty; on anything else the log (OpenLog).
std::unique_ptr<Console> OpenConsole(void* output, const EnvironmentLookup& getenv);

// The log writer on output, whatever it is: CR LF line ends, and the priorities when
// TOVRIN_LOG_PRIORITIES is "1" (a syslog forwarder reading them). With batched, many whole
// lines in one write (BatchedSink).
std::unique_ptr<Console> OpenLog(void* output, const EnvironmentLookup& getenv,
                                 bool batched = false);

}  // namespace tovrin
