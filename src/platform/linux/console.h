#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/screen/console.h"
#include "platform/screen/text_screen.h"

namespace tovrin {

// The console on a terminal (or a pipe or file) reached through a file descriptor.
//
// Every byte of a text goes out as its code page 437 glyph in UTF-8, so no byte of a text ever
// acts on the terminal. Line ends are "\n" (a terminal's output processing makes them CR LF);
// one goes out for every NewLine and wherever a text fills the last column or moves to the next
// row because it would not fit, so the terminal wraps where the screen model does.
//
// With escapes, a colour is "ESC [ 0 ; fg ; 40 m", fg being 30 + the ANSI colour for 0 to 7
// and 90 + it for 8 to 15, in the PC's order (1 blue 34, 4 red 31, 6 brown 33, ...); the
// current colour goes out again before a clear, a text or a line end while the terminal does
// not have it yet (at the start of the run). ClearScreen is "ESC [ 2 J ESC [ H". Without
// escapes there is no escape sequence at all: only the glyphs and the line ends.
//
// A log (Layout::kLog, Layout::kJournal) is laid out as a log is read, line by line: no
// wrapping at 80 columns, each text written whole, one line end for each NewLine, and Close ends
// a last line that has no line end yet. In the journal each line begins with its priority,
// "<3>", "<4>" or "<6>", as the journal reads it from a stream. The screen model is kept all the
// same.
//
// The bytes of the operations are held until a line ends (NewLine), and until Flush or Close,
// whichever comes first, and then go out in one write: a progress line reaches the terminal
// whole, in one piece, and before whatever the program does next. A write that fails is noted
// (WriteFailed) and the run goes on.
class LinuxConsole : public Console {
 public:
  enum class Layout { kScreen, kLog, kJournal };

  // Writes to fd, which stays open and is not closed. On a terminal (isTerminal), while the
  // process is in its foreground, turns off the echo of typed keys (ECHO, ECHOCTL) until Close,
  // and keeps a break key from flushing output not yet shown (NOFLSH). The process's signal
  // handlers hand the terminal back if it ends or stops before Close (signals.h).
  LinuxConsole(int fd, bool escapes, bool isTerminal, Layout layout = Layout::kScreen);
  ~LinuxConsole() override;
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;

  // The console on standard output: escapes unless it is not a terminal, NO_COLOR (looked up
  // through getenv) is set and not empty, or TERM is "dumb". Laid out as the screen on a
  // terminal; otherwise as a log, as the journal when JOURNAL_STREAM names standard output's
  // device and inode.
  static std::unique_ptr<LinuxConsole> ForStandardOutput(const EnvironmentLookup& getenv);

  void SetTextColour(int colour) override;
  void ClearScreen() override;
  void PrintText(const Text& text) override;
  void NewLine() override;
  void SetLinePriority(LinePriority priority) override { priority_ = priority; }
  bool WriteFailed() const override { return writeFailed_; }
  // Writes what is held, if anything.
  void Flush() override;
  // Writes what is held and "ESC [ 0 m" (with escapes) in one write, and restores the
  // terminal's settings; clears and moves nothing. Later calls do nothing.
  void Close() override;

  // The screen as the program has drawn it.
  const TextScreen& Screen() const { return screen_; }

 private:
  class Output;

  // Starts an operation's bytes: notes the colour the terminal is in before what is held.
  void Begin();
  void BringColour();
  void Send();
  // A log's line begins, if it has not yet: its priority first, in the journal.
  void BeginLogLine();
  void Write(const std::string& out);

  int fd_;
  bool escapes_;
  Layout layout_;
  LinePriority priority_ = LinePriority::kInfo;
  bool logLineOpen_ = false;  // a log's line has begun and not ended
  bool closed_ = false;
  bool writeFailed_ = false;
  std::string held_;          // bytes not yet written
  int colourSent_ = -1;       // the colour the terminal is in after held_; -1 while it has its own
  int colourBefore_ = -1;     // the colour it is in before held_
  bool heldColours_ = false;  // held_ sets a colour
  TextScreen screen_;
};

}  // namespace tovrin
