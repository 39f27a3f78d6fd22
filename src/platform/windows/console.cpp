#include "platform/windows/console.h"

#include <windows.h>

#include <array>
#include <string_view>

#include "platform/screen/cp437.h"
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

// Turns what the screen model did into the console's text.
class WindowsConsole::Output : public ScreenEvents {
 public:
  explicit Output(int bufferWidth) : bufferWidth_(bufferWidth) {}

  void Cells(int, int column, std::string_view bytes) override {
    const auto& glyphs = WideGlyphs();
    for (const char byte : bytes) wide_ += glyphs[static_cast<unsigned char>(byte)];
    filledLastColumn_ = column + static_cast<int>(bytes.size()) - 1 == TextScreen::kColumns;
  }
  void LineEnd(bool) override {
    // An 80-column console is already on the next row after its last column.
    if (!(filledLastColumn_ && bufferWidth_ == TextScreen::kColumns)) wide_ += L"\r\n";
    filledLastColumn_ = false;
  }

  const std::wstring& Wide() const { return wide_; }

 private:
  int bufferWidth_;
  bool filledLastColumn_ = false;
  std::wstring wide_;
};

WindowsConsole::WindowsConsole(void* output, Mode mode, bool colours)
    : output_(output), mode_(mode), colours_(colours && mode == Mode::kConsole) {
  if (mode_ != Mode::kConsole) return;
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

std::unique_ptr<WindowsConsole> WindowsConsole::ForStandardOutput(const EnvironmentLookup& getenv) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const std::string noColour = getenv(kNoColourSetting).value_or("");
  const Mode mode = IsConsole(output) ? Mode::kConsole : Mode::kPlain;
  return std::make_unique<WindowsConsole>(output, mode, noColour.empty());
}

void WindowsConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  BringColour();
}

void WindowsConsole::ClearScreen() {
  screen_.ClearScreen();
  if (mode_ != Mode::kConsole) return;
  BringColour();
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
  if (text.empty()) return;
  BringColour();
  if (mode_ == Mode::kPlain) {
    screen_.PrintText(text);
    std::string out;
    out.reserve(text.size() * 3);
    for (const char byte : text) out += Cp437Glyph(static_cast<unsigned char>(byte));
    plainLineOpen_ = true;
    Write(out);
    return;
  }
  Output output(bufferWidth_);
  screen_.PrintText(text, &output);
  Write(output.Wide());
}

void WindowsConsole::NewLine() {
  BringColour();
  if (mode_ == Mode::kPlain) {
    screen_.NewLine();
    plainLineOpen_ = false;
    Write(std::string("\r\n"));
    return;
  }
  Output output(bufferWidth_);
  screen_.NewLine(&output);
  Write(output.Wide());
}

void WindowsConsole::Flush() {}

void WindowsConsole::Close() {
  if (closed_) return;
  closed_ = true;
  // A log is read line by line: its last line ends, whichever way the run ended.
  if (plainLineOpen_) {
    plainLineOpen_ = false;
    Write(std::string("\r\n"));
  }
  if (!consoleSaved_) return;
  SetConsoleTextAttribute(output_, savedAttributes_);
  SetConsoleMode(output_, savedMode_);
}

void WindowsConsole::BringColour() {
  if (!colours_ || closed_ || colourSent_ == screen_.Colour()) return;
  colourSent_ = screen_.Colour();
  // Foreground colour on a black background: the PC's attribute byte.
  SetConsoleTextAttribute(output_, static_cast<WORD>(colourSent_));
}

void WindowsConsole::Write(const std::wstring& out) {
  const wchar_t* next = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(left < 16384 ? left : 16384);
    if (!WriteConsoleW(output_, next, chunk, &written, nullptr) || written == 0) {
      writeFailed_ = true;
      return;
    }
    next += written;
    left -= written;
  }
}

void WindowsConsole::Write(const std::string& out) {
  const char* next = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
    // A closed pipe or a full disk: the screen is lost, the run goes on.
    if (!WriteFile(output_, next, chunk, &written, nullptr) || written == 0) {
      writeFailed_ = true;
      return;
    }
    next += written;
    left -= written;
  }
}

}  // namespace tovrin
