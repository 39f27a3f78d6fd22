#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/screen/console.h"
#include "platform/screen/log_writer.h"
#include "platform/screen/text_screen.h"

namespace tovrin {

// The console on a terminal, reached through a file descriptor.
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
// The bytes of the operations are held until a line ends (NewLine), and until Flush or Close,
// whichever comes first, and then go out in one write: a progress line reaches the terminal
// whole, in one piece, and before whatever the program does next. A write that fails is noted
// (WriteFailed) and the run goes on.
class LinuxConsole : public Console {
 public:
  // Writes to fd, which stays open and is not closed. On a terminal (isTerminal), while the
  // process is in its foreground, turns off the echo of typed keys (ECHO, ECHOCTL) until Close,
  // and keeps a break key from flushing output not yet shown (NOFLSH). The process's signal
  // handlers hand the terminal back if it ends or stops before Close (signals.h).
  LinuxConsole(int fd, bool escapes, bool isTerminal);
  ~LinuxConsole() override;
  LinuxConsole(const LinuxConsole&) = delete;
  LinuxConsole& operator=(const LinuxConsole&) = delete;

  void SetTextColour(int colour) override;
  void ClearScreen() override;
  void PrintText(const Text& text) override;
  void NewLine() override;
  // A terminal shows nothing of it.
  void SetLinePriority(LinePriority) override {}
  // A screen shows nothing of it.
  void LogLine(const Text&, LinePriority) override {}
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

  int fd_;
  bool escapes_;
  bool closed_ = false;
  bool writeFailed_ = false;
  std::string held_;          // bytes not yet written
  int colourSent_ = -1;       // the colour the terminal is in after held_; -1 while it has its own
  int colourBefore_ = -1;     // the colour it is in before held_
  bool heldColours_ = false;  // held_ sets a colour
  TextScreen screen_;
};

// The bytes of a log, written to a file descriptor that stays open: a pipe, a file, the
// journal's stream.
class LinuxLogSink : public LogSink {
 public:
  explicit LinuxLogSink(int fd) : fd_(fd) {}

  // One write(2), more only where it takes part of the bytes; waits while a non-blocking
  // output is full; gives up on any other error (a closed pipe, a full disk).
  bool Write(std::string_view bytes) override;

 private:
  int fd_;
};

// The console on fd, with settings looked up through getenv: on a terminal its screen, with
// escapes unless NO_COLOR is set and not empty or TERM is "dumb"; on anything else the log
// (OpenLog).
std::unique_ptr<Console> OpenConsole(int fd, const EnvironmentLookup& getenv);

// The log writer on fd, whatever fd is: "\n" line ends, and the priorities when JOURNAL_STREAM
// names fd's device and inode (the journal) or TOVRIN_LOG_PRIORITIES is "1" (syslog through
// logger --prio-prefix). With batched, many whole lines in one write (BatchedSink).
std::unique_ptr<Console> OpenLog(int fd, const EnvironmentLookup& getenv, bool batched = false);

}  // namespace tovrin
