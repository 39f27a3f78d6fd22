#include "platform/windows/console.h"

#include <windows.h>

#include <array>
#include <string_view>

#include "platform/screen/cp437.h"
#include "platform/screen/log_writer.h"
#include "platform/settings.h"
#include "platform/windows/environment.h"

namespace tovrin {

namespace {

// The UTF-16 of each byte's glyph: every one is a single code unit.
const std::array<wchar_t, 256>& WideGlyphs() {
  static const std::array<wchar_t, 256> glyphs = [] {
    std::array<wchar_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
      const std::wstring wide =
          WideFromUtf8(std::string(Cp437Glyph(static_cast<unsigned char>(byte))));
      table[static_cast<std::size_t>(byte)] = wide.size() == 1 ? wide[0] : L'?';
    }
    return table;
  }();
  return glyphs;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

// Turns what the screen model did into the console's text, after what is held.
class WindowsConsole::Output : public ScreenEvents {
 public:
  explicit Output(WindowsConsole& console) : console_(console) {}

  void Cells(int, int column, std::string_view bytes) override {
    const auto& glyphs = WideGlyphs();
    for (const char byte : bytes) console_.held_ += glyphs[static_cast<unsigned char>(byte)];
    filledLastColumn_ = column + static_cast<int>(bytes.size()) - 1 == TextScreen::kColumns;
  }
  void LineEnd(bool) override {
    if (filledLastColumn_ && console_.bufferWidth_ == TextScreen::kColumns) {
      // An 80-column console is already on the next row after its last column. The write ends
      // there: Wine's console moves on only at the end of a write.
      console_.Send();
    } else {
      console_.held_ += L"\r\n";
    }
    filledLastColumn_ = false;
  }

 private:
  WindowsConsole& console_;
  bool filledLastColumn_ = false;
};

WindowsConsole::WindowsConsole(void* output, bool colours) : output_(output), colours_(colours) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  DWORD consoleMode = 0;
  if (GetConsoleScreenBufferInfo(output_, &info) && GetConsoleMode(output_, &consoleMode)) {
    consoleSaved_ = true;
    savedAttributes_ = info.wAttributes;
    savedMode_ = consoleMode;
    bufferWidth_ = info.dwSize.X;
    // The program's line ends are the only control characters it writes. Without escape
    // sequences the console wraps at its edge at once; with them a wrap waits for the next
    // character.
    DWORD runMode = consoleMode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    runMode &=
        ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
    SetConsoleMode(output_, runMode);
  }
}

WindowsConsole::~WindowsConsole() { Close(); }

std::unique_ptr<Console> OpenConsole(void* output, const EnvironmentLookup& getenv) {
  if (!IsConsole(output)) return OpenLog(output, getenv);
  return std::make_unique<WindowsConsole>(output, getenv(kNoColourSetting).value_or("").empty());
}

std::unique_ptr<Console> OpenLog(void* output, const EnvironmentLookup& getenv, bool batched) {
  std::unique_ptr<LogSink> sink = std::make_unique<WindowsLogSink>(output);
  if (batched) sink = std::make_unique<BatchedSink>(std::move(sink));
  return std::make_unique<LogWriter>(std::move(sink),
                                     LogLayout{"\r\n", getenv(kLogPrioritiesSetting) == "1"});
}

void WindowsConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  BringColour();
}

void WindowsConsole::ClearScreen() {
  if (closed_) return;
  screen_.ClearScreen();
  BringColour();
  // What is held goes to the rows the clear blanks.
  Send();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  const SMALL_RECT window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD start{window.Left, row};
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', width, start, &done);
    FillConsoleOutputAttribute(output_, info.wAttributes, width, start, &done);
  }
  SetConsoleCursorPosition(output_, COORD{window.Left, window.Top});
}

void WindowsConsole::PrintText(const Text& text) {
  if (closed_ || text.empty()) return;
  BringColour();
  Output output(*this);
  screen_.PrintText(text, &output);
}

void WindowsConsole::NewLine() {
  if (closed_) return;
  BringColour();
  Output output(*this);
  screen_.NewLine(&output);
  Send();
}

void WindowsConsole::Flush() {
  if (!closed_) Send();
}

void WindowsConsole::Close() {
  if (closed_) return;
  Send();
  closed_ = true;
  if (!consoleSaved_) return;
  SetConsoleTextAttribute(output_, savedAttributes_);
  SetConsoleMode(output_, savedMode_);
}

void WindowsConsole::BringColour() {
  if (!colours_ || closed_ || colourSent_ == screen_.Colour()) return;
  // The attribute is the console's, for everything written from now on: what is held goes out
  // in the colour it was given.
  Send();
  colourSent_ = screen_.Colour();
  // Foreground colour on a black background: the PC's attribute byte.
  SetConsoleTextAttribute(output_, static_cast<WORD>(colourSent_));
}

void WindowsConsole::Send() {
  const wchar_t* next = held_.data();
  std::size_t left = held_.size();
  while (left > 0) {
    DWORD written = 0;
    // The console takes at most this much in one call.
    const DWORD chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
    if (!WriteConsoleW(output_, next, chunk, &written, nullptr) || written == 0) {
      writeFailed_ = true;
      break;
    }
    next += written;
    left -= written;
  }
  held_.clear();
}

bool WindowsLogSink::Write(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
    // A closed pipe or a full disk: the output is lost, the run goes on.
    if (!WriteFile(output_, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

}  // namespace tovrin
