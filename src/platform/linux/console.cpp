/*
 * Turns console operations into glyph bytes and escape sequences for a terminal, and sets up a log
 * writer for other outputs. Drawing operations append to held_, after a colour escape when the
 * terminal is not yet in the screen model's colour. The model decides where lines break and
 * reports that through Output. NewLine, Flush and Close hand held_ to Send, which writes through
 * LinuxLogSink, so console and log share one write loop.
 */
#include "platform/linux/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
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
  // The table is indexed unchecked, so colour must be 0 to 15; 12 gives 91, bright red.
  return "\x1b[0;" + std::to_string(kForeground[colour]) + ";40m";
}

bool WantsEscapes(const EnvironmentLookup& getenv) {
  if (!getenv(kNoColourSetting).value_or("").empty()) return false;
  // An unset value also differs from "dumb", so escapes stay on without it.
  return getenv(kTerminalSetting) != "dumb";
}

}  // namespace

// Turns what the screen model did into the bytes for the terminal.
class LinuxConsole::Output : public ScreenEvents {
 public:
  explicit Output(std::string& out) : out_(out) {}

  void Cells(int, int, std::string_view bytes) override { AppendCp437Glyphs(out_, bytes); }
  void LineEnd(bool) override { out_ += kLineEnd; }

 private:
  std::string& out_;
};

LinuxConsole::LinuxConsole(int fd, bool escapes, bool isTerminal) : fd_(fd), escapes_(escapes) {
  signals::AdoptOutput(fd_, escapes_, isTerminal);
}

LinuxConsole::~LinuxConsole() { Close(); }

std::unique_ptr<Console> OpenConsole(int fd, const EnvironmentLookup& getenv) {
  if (isatty(fd) != 1) return OpenLog(fd, getenv);
  return std::make_unique<LinuxConsole>(fd, WantsEscapes(getenv), true);
}

std::unique_ptr<Console> OpenLog(int fd, const EnvironmentLookup& getenv, bool batched) {
  std::unique_ptr<LogSink> sink = std::make_unique<LinuxLogSink>(fd);
  if (batched) sink = std::make_unique<BatchedSink>(std::move(sink));
  return std::make_unique<LogWriter>(
      std::move(sink),
      LogLayout{"\n", IsJournal(fd, getenv) || getenv(kLogPrioritiesSetting) == "1"});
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
  // A glyph takes up to three bytes in UTF-8; the rest leaves room for a line end per full row and
  // a ten-byte colour escape.
  held_.reserve(held_.size() + text.size() * 3 + text.size() / TextScreen::kColumns + 16);
  BringColour();
  Output output(held_);
  screen_.PrintText(text, &output);
}

void LinuxConsole::NewLine() {
  Begin();
  BringColour();
  Output output(held_);
  screen_.NewLine(&output);
  Send();
}

void LinuxConsole::Flush() {
  if (!closed_) Send();
}

void LinuxConsole::Close() {
  if (closed_) return;
  closed_ = true;
  if (escapes_) held_ += kReset;
  Send();
  signals::NoteColours(false);
  signals::ReleaseOutput(fd_);
}

void LinuxConsole::Begin() {
  // Only the first operation of a batch notes the colour, and it must do so before BringColour
  // changes colourSent_. Later ones would record a colour set inside held_ itself.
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
    // The held bytes may begin with text that carries no escape, because its colour was already on
    // the terminal when it was queued. It needs that earlier colour back, not the latest one.
    out = ColourEscape(colourBefore_);
    heldColours_ = true;
  }
  out += held_;
  held_.clear();
  // Noted ahead of the write, so the terminal never shows colours that the signal side has not
  // been told of.
  if (heldColours_) signals::NoteColours(true);
  heldColours_ = false;
  if (!LinuxLogSink(fd_).Write(out)) writeFailed_ = true;
}

bool LinuxLogSink::Write(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd_, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      // Waits without a time limit; a signal only leads back to another try at the write.
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
    } else {
      // A closed pipe, a full disk, a hung-up terminal: the output is lost, the run goes on.
      return false;
    }
  }
  return true;
}

}  // namespace tovrin
