// The console on standard output when it is redirected: plain UTF-8 text laid out as a log,
// with CR LF line ends, written into a real file.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/console.h"
#include "support/log_cases.h"

namespace tovrin {
namespace {

std::optional<std::string> NoSettings(const std::string&) { return std::nullopt; }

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

// The log on this host: what OpenConsole gives for an output that is no console.
class WindowsLogTest : public testing::TestWithParam<log_cases::Case> {};

TEST_P(WindowsLogTest, AFileGetsTheBytesOfEveryHostWithCrLf) {
  TempFile file;
  ASSERT_TRUE(file.IsOpen());
  {
    std::unique_ptr<Console> console = OpenConsole(file.Handle(), NoSettings);
    GetParam().draw(*console);
  }
  EXPECT_EQ(file.Contents(), log_cases::WithLineEnd(GetParam().written, "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsLogTest, testing::ValuesIn(log_cases::All()),
                         [](const testing::TestParamInfo<log_cases::Case>& c) {
                           return c.param.name;
                         });

TEST(WindowsConsoleTest, StandardOutputRedirectedToAFileGetsPlainText) {
  TempFile file;
  ASSERT_TRUE(file.IsOpen());
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file.Handle());
  {
    auto console = OpenConsole(GetStdHandle(STD_OUTPUT_HANDLE), NoSettings);
    console->SetTextColour(13);
    console->ClearScreen();
    console->PrintText("A\xdb");
    console->NewLine();
    console->Close();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_EQ(file.Contents(), "A█\r\n");
}

// A pipe in message mode keeps each write a message of its own: the test sees how many writes
// there were and what each held.
TEST(WindowsLogWritesTest, ARedirectedRunWritesEachLineInOneWrite) {
  static std::atomic<int> made{0};
  const std::wstring name = L"\\\\.\\pipe\\tovrin-log-test-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(made++);
  const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                         0, 1 << 20, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  {
    std::unique_ptr<Console> console = OpenConsole(client, NoSettings);
    console->SetTextColour(12);
    console->PrintText("Kropping *.MSG files in ");
    console->PrintText("D:\\a");
    console->Flush();
    console->NewLine();
    console->PrintText(std::string(100, 'w'));
    console->NewLine();
    console->PrintText("Error 31");
    console->Close();
  }
  CloseHandle(client);
  std::vector<std::string> messages;
  for (;;) {
    std::string message(1 << 16, '\0');
    DWORD read = 0;
    if (!ReadFile(server, message.data(), static_cast<DWORD>(message.size()), &read, nullptr))
      break;
    message.resize(read);
    messages.push_back(message);
  }
  CloseHandle(server);
  EXPECT_EQ(messages, (std::vector<std::string>{"Kropping *.MSG files in D:\\a\r\n",
                                                std::string(100, 'w') + "\r\n", "Error 31\r\n"}));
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
    WindowsConsole console(buffer.Handle(), true);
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

// The text of the first row of buffer.
std::wstring FirstRow(HANDLE buffer) {
  std::wstring row(80, L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(buffer, row.data(), static_cast<DWORD>(row.size()), COORD{0, 0},
                              &read);
  row.resize(read);
  row.erase(row.find_last_not_of(L' ') + 1);
  return row;
}

// A line reaches the console in one write, when it ends: before that it is not there at all.
TEST(WindowsConsoleTest, ALineGoesToTheConsoleWholeWhenItEnds) {
  ScreenBuffer buffer;
  if (!buffer.IsOpen()) {
    if (std::getenv("TOVRIN_CONSOLE_REQUIRED") != nullptr) FAIL() << "no console to be had";
    GTEST_SKIP() << "no console to be had";
  }
  WindowsConsole console(buffer.Handle(), true);
  console.SetTextColour(12);
  console.ClearScreen();
  console.PrintText("Kropping *.MSG files in ");
  console.PrintText("D:\\a");
  EXPECT_EQ(FirstRow(buffer.Handle()), L"") << "nothing before the line ends";
  console.NewLine();
  EXPECT_EQ(FirstRow(buffer.Handle()), L"Kropping *.MSG files in D:\\a");
  console.Close();
}

}  // namespace
}  // namespace tovrin
