// The console on standard output when it is redirected: plain UTF-8 text laid out as a log,
// with CR LF line ends, written into a real file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/windows/console.h"

namespace tovrin {
namespace {

// A new empty file in the temporary folder, deleted when the last handle to it closes.
class TempFile {
 public:
  TempFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    GetTempFileNameW(folder, L"tvr", 0, path);
    handle_ =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
  ~TempFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  HANDLE Handle() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  // Everything written to the file so far.
  std::string Contents() const {
    LARGE_INTEGER size{};
    GetFileSizeEx(handle_, &size);
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    OVERLAPPED at{};  // from the first byte, whatever the file position
    DWORD read = 0;
    if (!bytes.empty())
      ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at);
    bytes.resize(read);
    return bytes;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct Case {
  std::string name;
  std::function<void(Console&)> draw;
  std::string written;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PlainConsoleTest : public testing::TestWithParam<Case> {};

TEST_P(PlainConsoleTest, WritesGlyphsAndOneCrLfALineOnly) {
  TempFile file;
  ASSERT_TRUE(file.IsOpen());
  {
    WindowsConsole console(file.Handle(), WindowsConsole::Mode::kPlain, true);
    GetParam().draw(console);
    console.Close();
  }
  EXPECT_EQ(file.Contents(), GetParam().written);
}

const std::string k80(80, 'x');
const std::string k60(60, 'y');

INSTANTIATE_TEST_SUITE_P(
    Redirected, PlainConsoleTest,
    testing::Values(Case{"ColoursAndClearWriteNothing",
                         [](Console& c) {
                           c.SetTextColour(14);
                           c.ClearScreen();
                           c.PrintText("Hi");
                           c.NewLine();
                           c.SetTextColour(9);
                           c.PrintText("\x01x");
                         },
                         "Hi\r\n☺x\r\n"},
                    Case{
                        "ControlBytesAreGlyphs",
                        [](Console& c) { c.PrintText(std::string("\0\t\n\r\x1b\x7f\xb0\xff", 8)); },
                        " ○◙♪←⌂░\u00A0\r\n"},
                    Case{"TextEndingInTheLastColumnThenNewLineEndsOneLine",
                         [](Console& c) {
                           c.PrintText(k80);
                           c.NewLine();
                           c.PrintText("z");
                         },
                         k80 + "\r\nz\r\n"},
                    Case{"TextThatWouldCrossTheEdgeStaysOnItsLine",
                         [](Console& c) {
                           c.PrintText("Kropping *.MSG files in ");
                           c.PrintText(k60);
                           c.NewLine();
                         },
                         "Kropping *.MSG files in " + k60 + "\r\n"},
                    Case{"LongerThanARowIsWrittenWhole",
                         [](Console& c) { c.PrintText(k80 + "ab"); }, k80 + "ab\r\n"},
                    Case{"EmptyLinesAreKept",
                         [](Console& c) {
                           c.NewLine();
                           c.PrintText("a");
                           c.NewLine();
                           c.NewLine();
                         },
                         "\r\na\r\n\r\n"},
                    Case{"TheErrorLineEndsAtClose",
                         [](Console& c) {
                           c.SetTextColour(7);
                           c.NewLine();
                           c.PrintText("Error 200 TOVRIN_DRIVE_D is not an absolute path");
                         },
                         "\r\nError 200 TOVRIN_DRIVE_D is not an absolute path\r\n"}),
    [](const testing::TestParamInfo<Case>& c) { return c.param.name; });

TEST(WindowsConsoleTest, StandardOutputRedirectedToAFileGetsPlainText) {
  TempFile file;
  ASSERT_TRUE(file.IsOpen());
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file.Handle());
  {
    auto console = WindowsConsole::ForStandardOutput(
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
    console->SetTextColour(13);
    console->ClearScreen();
    console->PrintText("A\xdb");
    console->NewLine();
    console->Close();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_EQ(file.Contents(), "A█\r\n");
}

// A console screen buffer of the test's own on the process's console, for as long as it lives;
// an invalid handle where the process has no console.
class ScreenBuffer {
 public:
  ScreenBuffer() {
    // No console is made where the process has none: under Wine that holds up other programs.
    handle_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  }
  ~ScreenBuffer() {
    if (IsOpen()) CloseHandle(handle_);
  }
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  HANDLE Handle() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  WORD Attributes() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    EXPECT_TRUE(GetConsoleScreenBufferInfo(handle_, &info));
    return info.wAttributes;
  }
  DWORD Mode() const {
    DWORD mode = 0;
    EXPECT_TRUE(GetConsoleMode(handle_, &mode));
    return mode;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The run's colours are the console's until Close, which gives back the attributes and the
// output mode the console had before: the next program writes in the user's own colours.
TEST(WindowsConsoleTest, CloseGivesTheConsoleItsOwnColoursAndModeBack) {
  ScreenBuffer buffer;
  if (!buffer.IsOpen()) {
    // Wine gives a console only to a program on a terminal; the suite runs this test once more
    // there, and requires it then.
    if (std::getenv("TOVRIN_CONSOLE_REQUIRED") != nullptr) FAIL() << "no console to be had";
    GTEST_SKIP() << "no console to be had";
  }
  constexpr WORD kOwn = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
  ASSERT_TRUE(SetConsoleTextAttribute(buffer.Handle(), kOwn));
  ASSERT_TRUE(SetConsoleMode(buffer.Handle(), ENABLE_PROCESSED_OUTPUT));
  const DWORD ownMode = buffer.Mode();
  {
    WindowsConsole console(buffer.Handle(), WindowsConsole::Mode::kConsole, true);
    console.SetTextColour(12);
    console.PrintText("x");
    EXPECT_EQ(buffer.Attributes(), 12);
    EXPECT_NE(buffer.Mode() & ENABLE_WRAP_AT_EOL_OUTPUT, 0u);
    console.Close();
    EXPECT_EQ(buffer.Attributes(), kOwn);
    EXPECT_EQ(buffer.Mode(), ownMode);
    console.SetTextColour(10);  // after Close: the console stays the user's
    console.PrintText("y");
    EXPECT_EQ(buffer.Attributes(), kOwn);
  }
  EXPECT_EQ(buffer.Attributes(), kOwn);
}

}  // namespace
}  // namespace tovrin
