#include "platform/linux/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/journal_stream.h"
#include "platform/linux/settings.h"
#include "platform/linux/signals.h"
#include "platform/screen/cp437.h"

namespace tovrin {

namespace {

// The ANSI foreground code of each PC colour: the PC counts blue, green, red; ANSI red, green,
// blue.
constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

constexpr std::string_view kLineEnd = "\n";
constexpr std::string_view kClear = "\x1b[2J\x1b[H";
constexpr std::string_view kReset = "\x1b[0m";

std::string ColourEscape(int colour) {
  return "\x1b[0;" + std::to_string(kForeground[colour]) + ";40m";
}

bool WantsEscapes(bool isTerminal, const EnvironmentLookup& getenv) {
  if (!isTerminal) return false;
  if (!getenv(kNoColourSetting).value_or("").empty()) return false;
  return getenv(kTerminalSetting) != "dumb";
}

}  // namespace

// Turns what the screen model did into the bytes for the terminal.
class LinuxConsole::Output : public ScreenEvents {
 public:
  explicit Output(std::string& out) : out_(out) {}

  void Cells(int, int, std::string_view bytes) override {
    for (const char byte : bytes) out_ += Cp437Glyph(static_cast<unsigned char>(byte));
  }
  void LineEnd(bool) override { out_ += kLineEnd; }

 private:
  std::string& out_;
};

LinuxConsole::LinuxConsole(int fd, bool escapes, bool isTerminal, Layout layout)
    : fd_(fd), escapes_(escapes), layout_(layout) {
  signals::AdoptOutput(fd_, escapes_, isTerminal);
}

LinuxConsole::~LinuxConsole() { Close(); }

std::unique_ptr<LinuxConsole> LinuxConsole::ForStandardOutput(const EnvironmentLookup& getenv) {
  const bool isTerminal = isatty(STDOUT_FILENO) == 1;
  const Layout layout = isTerminal                 ? Layout::kScreen
                        : IsJournal(STDOUT_FILENO) ? Layout::kJournal
                                                   : Layout::kLog;
  return std::make_unique<LinuxConsole>(STDOUT_FILENO, WantsEscapes(isTerminal, getenv), isTerminal,
                                        layout);
}

void LinuxConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  Begin();
  BringColour();
}

void LinuxConsole::ClearScreen() {
  screen_.ClearScreen();
  Begin();
  BringColour();
  if (escapes_) held_ += kClear;
}

void LinuxConsole::PrintText(const Text& text) {
  if (text.empty()) return;
  Begin();
  held_.reserve(held_.size() + text.size() * 3 + text.size() / TextScreen::kColumns + 16);
  if (layout_ != Layout::kScreen) {
    BeginLogLine();
    BringColour();
    screen_.PrintText(text);
    for (const char byte : text) held_ += Cp437Glyph(static_cast<unsigned char>(byte));
    return;
  }
  BringColour();
  Output output(held_);
  screen_.PrintText(text, &output);
}

void LinuxConsole::NewLine() {
  Begin();
  if (layout_ != Layout::kScreen) {
    BeginLogLine();
    BringColour();
    screen_.NewLine();
    held_ += kLineEnd;
    logLineOpen_ = false;
    Send();
    return;
  }
  BringColour();
  Output output(held_);
  screen_.NewLine(&output);
  Send();
}

void LinuxConsole::BeginLogLine() {
  if (logLineOpen_) return;
  logLineOpen_ = true;
  if (layout_ == Layout::kJournal) {
    held_ += '<';
    held_ += static_cast<char>('0' + static_cast<int>(priority_));
    held_ += '>';
  }
}

void LinuxConsole::Flush() {
  if (!closed_) Send();
}

void LinuxConsole::Close() {
  if (closed_) return;
  closed_ = true;
  // A log is read line by line: its last line ends, whichever way the run ended.
  if (logLineOpen_) {
    held_ += kLineEnd;
    logLineOpen_ = false;
  }
  if (escapes_) held_ += kReset;
  Send();
  signals::NoteColours(false);
  signals::ReleaseOutput(fd_);
}

void LinuxConsole::Begin() {
  if (held_.empty()) colourBefore_ = colourSent_;
}

void LinuxConsole::BringColour() {
  if (!escapes_ || colourSent_ == screen_.Colour()) return;
  colourSent_ = screen_.Colour();
  held_ += ColourEscape(colourSent_);
  heldColours_ = true;
}

void LinuxConsole::Send() {
  if (held_.empty()) return;
  std::string out;
  // A stop and a continue took the program's colours away: the colour the terminal should be
  // in goes out again first.
  if (escapes_ && signals::TakeColoursLost() && colourBefore_ >= 0) {
    out = ColourEscape(colourBefore_);
    heldColours_ = true;
  }
  out += held_;
  held_.clear();
  if (heldColours_) signals::NoteColours(true);
  heldColours_ = false;
  Write(out);
}
void LinuxConsole::Write(const std::string& out) {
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
      pollfd ready{fd_, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
        writeFailed_ = true;
        return;
      }
    } else {
      // A closed pipe, a full disk, a hung-up terminal: the screen is lost, the run goes on.
      writeFailed_ = true;
      return;
    }
  }
}

}  // namespace tovrin
