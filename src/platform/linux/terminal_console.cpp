/*
 * Draws text on a terminal by way of a screen model. Each drawing call goes through screen_, which
 * decides where rows break and reports cells and line ends to Output; the bytes gather in one
 * string, behind a colour sequence if the colour has changed, and Write sends them. The
 * constructor quiets the terminal's settings, and Close, called at the latest by the destructor,
 * puts them back.
 */
#include "platform/linux/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace tovrin {

namespace {

// The ANSI foreground code of each PC colour: the PC counts blue, green, red; ANSI red, green,
// blue.
constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

constexpr std::string_view kLineEnd = "\n";
constexpr std::string_view kClear = "\x1b[2J\x1b[H";
constexpr std::string_view kReset = "\x1b[0m";

// NO_COLOR counts only when it holds at least one character. An unset TERM still gets escapes.
bool WantsEscapes(bool isTerminal) {
  if (!isTerminal) return false;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && noColour[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace

// Turns what the screen model did into the bytes for the terminal.
class TerminalConsole::Output : public ScreenEvents {
 public:
  explicit Output(std::string& out) : out_(out) {}

  void Cells(int, int, std::string_view bytes) override {
    for (const char byte : bytes) out_ += Cp437Glyph(static_cast<unsigned char>(byte));
  }
  // A wrap and a NewLine look alike here: each sends a line end, so the break after the last
  // column comes from the model.
  void LineEnd(bool) override { out_ += kLineEnd; }

 private:
  std::string& out_;
};

TerminalConsole::TerminalConsole(int fd, bool escapes, bool isTerminal)
    : fd_(fd), escapes_(escapes) {
  // settingsSaved_ is set only when the settings could be read; otherwise Close would put
  // uninitialised ones in force.
  if (isTerminal && tcgetattr(fd_, &savedSettings_) == 0) {
    settingsSaved_ = true;
    termios quiet = savedSettings_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
    // Ctrl+C must not make the terminal throw away rows already written but not yet shown.
    quiet.c_lflag |= NOFLSH;
    tcsetattr(fd_, TCSANOW, &quiet);
  }
}

TerminalConsole::~TerminalConsole() { Close(); }

std::unique_ptr<TerminalConsole> TerminalConsole::ForStandardOutput() {
  const bool isTerminal = isatty(STDOUT_FILENO) == 1;
  return std::make_unique<TerminalConsole>(STDOUT_FILENO, WantsEscapes(isTerminal), isTerminal);
}

void TerminalConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  std::string out;
  BringColour(out);
  Write(out);
}

void TerminalConsole::ClearScreen() {
  screen_.ClearScreen();
  std::string out;
  BringColour(out);
  if (escapes_) out += kClear;
  Write(out);
}

void TerminalConsole::PrintText(const Text& text) {
  if (text.empty()) return;
  std::string out;
  // Room for three bytes a glyph, a line end for each full row and one colour sequence: at 80
  // columns, 160 characters reserve 480 + 2 + 16 = 498 bytes.
  out.reserve(text.size() * 3 + text.size() / TextScreen::kColumns + 16);
  BringColour(out);
  Output output(out);
  screen_.PrintText(text, &output);
  Write(out);
}

void TerminalConsole::NewLine() {
  std::string out;
  BringColour(out);
  Output output(out);
  screen_.NewLine(&output);
  Write(out);
}

void TerminalConsole::Flush() {}

void TerminalConsole::Close() {
  if (closed_) return;
  closed_ = true;
  if (escapes_) Write(std::string(kReset));
  if (settingsSaved_) tcsetattr(fd_, TCSANOW, &savedSettings_);
}

// Must run before the text is added to out, so that the colour applies to it. Colour 12 maps to 91
// and gives "ESC[0;91;40m", where the leading 0 drops earlier attributes; a colour already sent
// adds nothing.
void TerminalConsole::BringColour(std::string& out) {
  if (!escapes_ || colourSent_ == screen_.Colour()) return;
  colourSent_ = screen_.Colour();
  out += "\x1b[0;";
  out += std::to_string(kForeground[colourSent_]);
  out += ";40m";
}

void TerminalConsole::Write(const std::string& out) {
  const char* next = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    const ssize_t written = write(fd_, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor that is full: waits without a time limit until it takes more,
      // then tries the rest again.
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else {
      return;  // a closed pipe, a hung-up terminal: the screen is lost, the run goes on
    }
  }
}

}  // namespace tovrin
