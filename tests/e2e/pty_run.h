#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::e2e {

// A moment in a run: once whenSeen has appeared in the output (at once when it is empty), and
// then after this long.
struct Moment {
  std::string whenSeen;
  std::chrono::milliseconds after{0};
};

// Keys typed on the terminal at a moment of the run.
struct Typing {
  Moment at;
  std::string bytes;
};

// Where the program runs in the terminal's session (terminal runs only).
enum class JobPlace {
  // The program leads the terminal's session, as the harness has always run it.
  kSessionLeader,
  // A process group of its own that a shell-like session leader has made the terminal's
  // foreground group: Ctrl+Z stops it, as a shell's job.
  kForegroundJob,
  // A process group of its own that is not the terminal's foreground group: "tovrin &".
  kBackgroundJob,
};

// What a step of a test may do to a run under way.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // The program's process id (for a job, also its process group).
  virtual pid_t Program() const = 0;
  // Sends signal to the program.
  virtual void Signal(int signal) const = 0;
  // Types bytes on the terminal.
  virtual void Type(const std::string& bytes) const = 0;
  // The terminal's settings now.
  virtual termios Settings() const = 0;
  // Waits until the program has stopped (true), or gives up after within.
  virtual bool WaitUntilStopped(std::chrono::milliseconds within) const = 0;
  // Waits until the program runs again (true), or gives up after within.
  virtual bool WaitUntilRunning(std::chrono::milliseconds within) const = 0;
  // The output so far.
  virtual const std::string& Output() const = 0;
};

// Something a test does at a moment of the run.
struct Step {
  Moment at;
  std::function<void(RunControl&)> act;
};

struct RunOptions {
  // The arguments after the program's name.
  std::vector<std::string> args;
  // Variables set (a value) or removed (no value) over the child's base environment: this
  // process's environment without NO_COLOR and without any TOVRIN_ variable, with
  // TERM=xterm-256color, so a run does not depend on the shell the tests started from.
  std::map<std::string, std::optional<std::string>> env;
  // The child's working directory; empty for this process's.
  std::string workDir;
  // Ctrl+C at that moment: "\x03" typed on the terminal, or SIGINT to a piped run.
  std::optional<Moment> ctrlC;
  // Further keys typed on the terminal (terminal runs only).
  std::vector<Typing> typing;
  // Steps of the test at moments of the run, taken in the order their moments come.
  std::vector<Step> steps;
  // Where the program runs in the terminal's session (terminal runs only).
  JobPlace job = JobPlace::kSessionLeader;
  // Piped runs: JOURNAL_STREAM names the pipe of standard output, as systemd names the stream
  // to the journal.
  bool journalStream = false;
  // The whole run may take this long; then the child is killed and the test fails.
  std::chrono::milliseconds timeout{30000};
};

struct RunResult {
  // Every byte the terminal received (standard output and error, after the terminal's output
  // processing: line ends as CR LF), or, for a piped run, standard output.
  std::string output;
  // A piped run's standard error; empty for a terminal run.
  std::string errorOutput;
  bool exited = false;  // ended by exit; then exitCode holds its status
  int exitCode = -1;
  int signal = 0;  // the signal that ended it, if one did
  bool timedOut = false;
  bool ctrlCSent = false;
  std::chrono::milliseconds elapsed{0};
  // The terminal's local modes (c_lflag) before the run and after it ended: terminal runs only.
  unsigned localModesBefore = 0;
  unsigned localModesAfter = 0;
  // Every value the terminal's local modes took while the program ran, in the order first
  // seen, as sampled whenever output came: terminal runs only.
  std::vector<unsigned> localModesSeen;
};

// Runs program on a new pseudo-terminal of 80 columns and 25 rows, as its controlling terminal
// and its standard input, output and error, and reads all it writes until it has ended. No core
// file is written for a program that a signal ends.
RunResult RunOnTerminal(const std::string& program, const RunOptions& options = {});
// Runs program with standard output and error into pipes and standard input from /dev/null,
// in a session of its own (no controlling terminal). The base environment has no
// JOURNAL_STREAM.
RunResult RunPiped(const std::string& program, const RunOptions& options = {});

// The screen a terminal of 80 by 25 would show after some output: the part of the terminal's
// language that the program speaks. SGR colours (0, 30-37, 90-97, 39; backgrounds 40 and 49),
// ESC[2J, ESC[K, ESC[H and ESC[row;colH, ESC[nC, ESC[?25h and ESC[?25l (the cursor shown and
// hidden), CR, LF, BEL (counted), UTF-8 glyphs one cell each, wrapping as a terminal does: a
// glyph in the last column leaves the cursor there until the next glyph. Anything else is kept
// in Unhandled().
class ParsedScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  struct Cell {
    std::string glyph = " ";
    int colour = 7;  // PC colour 0 to 15; the terminal's own colours count as 7
  };

  ParsedScreen();
  static ParsedScreen Of(std::string_view raw);

  // Applies more output; a glyph may be split between calls.
  void Feed(std::string_view raw);

  // Rows and columns count from 1.
  const Cell& At(int row, int column) const;
  int ColourAt(int row, int column) const { return At(row, column).colour; }
  // The glyphs of a row without trailing blanks.
  std::string Row(int row) const;
  // Every row, each followed by "\n", without the empty rows at the bottom.
  std::string Text() const;
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int Colour() const { return colour_; }
  int Bells() const { return bells_; }
  int Clears() const { return clears_; }
  bool CursorShown() const { return cursorShown_; }
  // Sequences and bytes not understood, each as written.
  const std::vector<std::string>& Unhandled() const { return unhandled_; }

 private:
  void Put(std::string glyph);
  void LineFeed();
  void Control(std::string_view sequence);
  void Sgr(const std::vector<int>& parameters, std::string_view sequence);
  void BlankCells(int row, int fromColumn, int toColumn);

  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  int colour_ = 7;
  int bells_ = 0;
  int clears_ = 0;
  bool cursorShown_ = true;
  std::string partial_;  // an escape sequence or glyph not yet complete
  std::vector<std::string> unhandled_;
};

}  // namespace tovrin::e2e
