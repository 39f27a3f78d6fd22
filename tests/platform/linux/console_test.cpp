/*
 * Drives LinuxConsole, OpenConsole and OpenLog over real descriptors and checks the bytes that
 * arrive and the terminal settings left behind. A pipe shows which bytes were written, a packet
 * socket shows how they were divided into writes, and a pseudo-terminal shows the settings and
 * what a user would see. The screen console holds its output until a line end, Flush or Close, so
 * a test does one of these before it looks. The console leaves its descriptor open; the fixture or
 * the test closes it.
 */
#include "platform/linux/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/log_cases.h"

namespace tovrin {
namespace {

constexpr char kReset[] = "\x1b[0m";

// A console writing into a pipe, and what came out of the other end.
class TerminalConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
    // The test writes first and reads afterwards in the same thread, so all that is written in
    // between must fit in the pipe, or the write would wait for ever.
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    // The write end stays open, so no end of file comes; a read from the empty pipe has to fail
    // instead of wait for Written to return.
    ASSERT_EQ(fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    close(fds_[1]);
  }

  int WriteEnd() const { return fds_[1]; }
  void CloseReadEnd() {
    close(fds_[0]);
    // Marks the end as closed, so that TearDown does not close a number that may by then belong to
    // another descriptor.
    fds_[0] = -1;
  }
  // Everything written so far.
  std::string Written() {
    // Reading empties the pipe: a second call returns only what was written after the first.
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(TerminalConsoleTest, WritesColoursGlyphsAndLineEndsOnlyWithEscapes) {
  struct Case {
    bool escapes;
    std::string written;
  };
  // The clear comes before any colour is set and so brings the default 37 on 40 with it. Without
  // escapes, the clear, the colours and the final reset leave no bytes at all.
  for (const Case& c :
       {Case{true, "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;93;40mHi\n\x1b[0;94;40m☺x\x1b[0m"},
        Case{false, "Hi\n☺x"}}) {
    // The second argument allows escapes; the third says whether the console may change the
    // settings of a terminal, which a pipe does not have.
    LinuxConsole console(WriteEnd(), c.escapes, false);
    console.ClearScreen();
    console.SetTextColour(14);
    console.PrintText("Hi");
    console.NewLine();
    console.SetTextColour(9);
    console.PrintText("\x01x");
    console.Close();
    EXPECT_EQ(Written(), c.written) << "escapes " << c.escapes;
  }
}

TEST_F(TerminalConsoleTest, EveryColourInThePcOrder) {
  LinuxConsole console(WriteEnd(), true, false);
  // The PC numbers have blue in bit 0 and red in bit 2, the ANSI codes the other way round. So 1
  // gives 34 and 4 gives 31, 3 gives 36 and 6 gives 33, and the bright half adds 60: 9 gives 94.
  static constexpr int kCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    console.SetTextColour(colour);
    console.Flush();
    EXPECT_EQ(Written(), "\x1b[0;" + std::to_string(kCodes[colour]) + ";40m") << colour;
  }
}

TEST_F(TerminalConsoleTest, StartsInLightGreyOnBlackRatherThanTheTerminalsColours) {
  LinuxConsole console(WriteEnd(), true, false);
  console.ClearScreen();
  console.Flush();
  // The colour goes out ahead of the clear, since many terminals fill an erased screen with the
  // background colour in force.
  EXPECT_EQ(Written(), "\x1b[0;37;40m\x1b[2J\x1b[H");
  console.PrintText("A");
  console.SetTextColour(7);  // already in force: nothing new to say
  console.ClearScreen();
  console.Flush();
  EXPECT_EQ(Written(), "A\x1b[2J\x1b[H");
}

TEST_F(TerminalConsoleTest, BytesOfATextNeverActOnTheTerminal) {
  // Every byte, line feeds, returns, escapes and bells among them, in both modes.
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  for (const bool escapes : {false, true}) {
    LinuxConsole console(WriteEnd(), escapes, false);
    console.SetTextColour(14);
    console.PrintText(every);
    console.PrintText("a\nb\rc\x1b[31md\a");
    console.Flush();
    std::string out = Written();

    const std::string colour = "\x1b[0;93;40m";
    // The console's own colour sequence is the one place where an escape byte is right, so it is
    // taken off before the bytes are checked.
    if (escapes) {
      ASSERT_EQ(out.rfind(colour, 0), 0u);
      out.erase(0, colour.size());
    }
    std::size_t lineEnds = 0;
    for (const char c : out) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '\n') ++lineEnds;
      EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F) << "byte " << int{byte};
    }
    // 256 cells are three rows of 80 and 16 more. The second text adds 12 cells and stops at 28,
    // so its own LF and CR, shown as glyphs, add no line end.
    EXPECT_EQ(lineEnds, 3u) << "256 cells fill three rows";
    EXPECT_NE(out.find("a◙b♪c←[31md•"), std::string::npos);
    console.Close();
    // With escapes, Close has written the reset; reading it off leaves the pipe empty.
    Written();
  }
}

TEST_F(TerminalConsoleTest, WritesALineEndWhenATextReachesTheLastColumn) {
  LinuxConsole console(WriteEnd(), false, false);
  console.PrintText(std::string(80, 'x'));
  console.NewLine();
  console.PrintText("Kropping *.MSG files in ");
  console.PrintText(std::string(60, 'y'));
  console.NewLine();

  // Filling column 80 already writes a line end, so the NewLine after it leaves an empty row. The
  // second text starts after 24 columns, and as 24 + 60 is more than 80 it moves to a new row
  // whole instead of being split.
  EXPECT_EQ(Written(), std::string(80, 'x') + "\n\n" + "Kropping *.MSG files in \n" +
                           std::string(60, 'y') + "\n");
}

TEST_F(TerminalConsoleTest, LongTextGoesOutWholeWithALineEndEveryRow) {
  LinuxConsole console(WriteEnd(), false, false);
  // 32750 characters are 409 full rows and 30 more. The mark in the last cell shows that the tail
  // was not cut off.
  std::string text(32750, 'z');
  text[32749] = '!';
  console.PrintText(text);
  console.Flush();

  const std::string out = Written();
  std::string expected;
  for (std::size_t at = 0; at < text.size(); at += 80) {
    expected += text.substr(at, 80);
    // A row gets its line end only when it is full; the last piece, from 32720 on, has 30
    // characters and gets none.
    if (at + 80 <= text.size()) expected += '\n';
  }
  EXPECT_EQ(out, expected);
  // Columns count from 1, so after 30 characters the cursor stands in 31.
  EXPECT_EQ(console.Screen().CursorColumn(), 31);
}

TEST_F(TerminalConsoleTest, CloseResetsAttributesOnceAndOnlyWithEscapes) {
  {
    LinuxConsole console(WriteEnd(), true, false);
    console.SetTextColour(12);
    console.PrintText("x");
    console.Close();
    console.Close();
  }  // the destructor closes too, but it is already closed
  EXPECT_EQ(Written(), std::string("\x1b[0;91;40mx") + kReset);

  { LinuxConsole console(WriteEnd(), true, false); }
  // A console that printed nothing still writes the reset when it is destroyed.
  EXPECT_EQ(Written(), kReset);

  {
    LinuxConsole console(WriteEnd(), false, false);
    console.PrintText("x");
  }
  EXPECT_EQ(Written(), "x");
}

TEST_F(TerminalConsoleTest, ClosedReaderIsIgnored) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process. Ignored,
  // it leaves the write to fail with an error the console can pass over.
  sigaction(SIGPIPE, &ignore, &previous);
  CloseReadEnd();
  {
    LinuxConsole console(WriteEnd(), true, false);
    EXPECT_NO_THROW({
      console.SetTextColour(3);
      console.ClearScreen();
      console.PrintText(std::string(5000, 'e'));
      console.NewLine();
      console.Close();
    });
    // The screen kept in memory goes on without the output: 5000 characters fill 62 rows and half
    // of another, and row 1 holds a full one.
    EXPECT_EQ(console.Screen().Row(1), std::string(80, 'e'));
  }
  // Put back only after the console is gone, so that none of its writes can meet the default
  // action.
  sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(TerminalConsoleTest, TheScreenLayoutHasNoLineEndAfterTheErrorLine) {
  {
    LinuxConsole console(WriteEnd(), false, false);
    console.SetLinePriority(LinePriority::kError);
    console.PrintText("Error 200 broken");
  }
  // The log differs here: it ends an unfinished line when it is closed.
  EXPECT_EQ(Written(), "Error 200 broken");
}

using Packets = std::vector<std::string>;

// A console writing into a packet socket: each write arrives as a packet of its own, so the
// test sees how many writes there were and what each held.
class ConsoleWritesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Sequenced packets keep the bounds of each write, which a pipe or a stream socket would run
    // together.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    ASSERT_EQ(fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }

  int WriteEnd() const { return fds_[1]; }
  // The writes made since the last call, one string each.
  Packets Writes() {
    Packets writes;
    // recv drops the part of a packet that does not fit, so the buffer must be larger than any
    // single write tested.
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fds_[0], buffer, sizeof buffer, 0)) > 0) writes.emplace_back(buffer, n);
    return writes;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(ConsoleWritesTest, ALineGoesOutInOneWriteWhenItEnds) {
  LinuxConsole console(WriteEnd(), true, false);
  console.SetTextColour(12);
  console.PrintText("Kropping *.MSG files in ");
  console.PrintText("M:\\NET");
  EXPECT_EQ(Writes(), Packets{}) << "nothing before the line ends";
  console.NewLine();
  // The colour is held with the text and leaves in the same write.
  EXPECT_EQ(Writes(), Packets{"\x1b[0;91;40mKropping *.MSG files in M:\\NET\n"});

  // A text that wraps onto a second row is still one line of the program's.
  console.SetTextColour(12);  // already in force: nothing to say
  console.PrintText(std::string(100, 'w'));
  console.NewLine();
  console.NewLine();
  // The line end that wrapping puts in after 80 characters sends nothing by itself; only NewLine
  // does. An empty line is a write of its own.
  EXPECT_EQ(Writes(), (Packets{std::string(80, 'w') + "\n" + std::string(20, 'w') + "\n", "\n"}));
}

TEST_F(ConsoleWritesTest, FlushAndCloseWriteWhatIsHeldAndOnlyThat) {
  LinuxConsole console(WriteEnd(), true, false);
  console.Flush();
  EXPECT_EQ(Writes(), Packets{}) << "no empty write";
  console.SetTextColour(14);
  console.ClearScreen();
  console.PrintText("Title");
  console.Flush();  // before a pause or a tone
  EXPECT_EQ(Writes(), Packets{"\x1b[0;93;40m\x1b[2J\x1b[HTitle"});
  console.Flush();
  EXPECT_EQ(Writes(), Packets{});

  console.SetTextColour(7);
  console.NewLine();
  console.PrintText("Error 31");
  console.Close();
  // The new colour waits for the next output, here the line end. Close sends the unfinished line
  // and the reset together in one write.
  EXPECT_EQ(Writes(), (Packets{"\x1b[0;37;40m\n", "Error 31\x1b[0m"}));
  console.Close();
  console.Flush();
  EXPECT_EQ(Writes(), Packets{});
}

// A pseudo-terminal pair opened in the test, for the terminal's settings.
class TerminalSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process, so a
    // Ctrl+C typed into it sends the tests no signal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    // Echo has to be on at the start, or finding it off later would prove nothing.
    ASSERT_NE(before_.c_lflag & ECHO, 0u);
  }
  void TearDown() override {
    // TearDown also runs after SetUp has stopped at a failed ASSERT, when a descriptor may still
    // be -1.
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  termios Now() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

TEST_F(TerminalSettingsTest, EchoIsOffForTheRunAndSignalsStayOn) {
  LinuxConsole console(slave_, true, true);
  const termios during = Now();
  EXPECT_EQ(during.c_lflag & (ECHO | ECHOCTL), 0u);
  // These three flags may differ during the run; every other local mode must stay as it was.
  const auto changed = static_cast<tcflag_t>(ECHO | ECHOCTL | NOFLSH);
  EXPECT_EQ(during.c_lflag & ~changed, before_.c_lflag & ~changed);
  EXPECT_NE(during.c_lflag & ISIG, 0u);
  EXPECT_EQ(during.c_oflag, before_.c_oflag);

  console.Close();
  const termios after = Now();
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

TEST_F(TerminalSettingsTest, CtrlCKeepsWhatWasWrittenButNotYetShown) {
  // A slow terminal (a remote line, a busy window) has not yet taken the last rows when the
  // user presses Ctrl+C; they were shown all the same and must reach it.
  LinuxConsole console(slave_, false, true);
  for (int row = 0; row < 100; ++row) {
    // 79 characters stop one short of the last column, so each row gets just the one line end from
    // NewLine.
    console.PrintText(std::string(79, 'r'));
    console.NewLine();
  }
  // On an interrupt key a terminal throws away its queued input and output unless NOFLSH is set.
  // The k and the line feed make up a line that can be read afterwards.
  const char typed[] = {static_cast<char>(before_.c_cc[VINTR]), 'k', '\n'};
  ASSERT_EQ(write(master_, typed, sizeof typed), static_cast<ssize_t>(sizeof typed));
  char line[8];
  // The 2 bytes are "k\n": the interrupt key itself is not handed on as input. Once they are read,
  // the key has had its effect and the output can be counted.
  ASSERT_EQ(read(slave_, line, sizeof line), 2) << "the key after Ctrl+C has been taken";

  // The terminal hands its output on in pieces: read until all has come or none comes for a
  // second.
  const std::size_t written = 100u * (79 + 2);  // every row with its CR LF
  std::size_t shown = 0;
  char buffer[4096];
  pollfd ready{master_, POLLIN, 0};
  while (shown < written && poll(&ready, 1, 1000) == 1) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    shown += static_cast<std::size_t>(n);
  }
  // The count is exact because echo is off: the typed k adds nothing to the 8100 bytes.
  EXPECT_EQ(shown, written);
  console.Close();
  EXPECT_EQ(Now().c_lflag, before_.c_lflag);
}

TEST_F(TerminalSettingsTest, DestructorRestoresTheSettings) {
  { LinuxConsole console(slave_, false, true); }
  EXPECT_EQ(Now().c_lflag, before_.c_lflag);
}

TEST_F(TerminalSettingsTest, NotATerminalLeavesTheSettingsAlone) {
  // The descriptor is a terminal here, so it is the argument alone that keeps the settings
  // untouched.
  LinuxConsole console(slave_, true, false);
  EXPECT_EQ(Now().c_lflag, before_.c_lflag);
}

// The settings a console reads, looked up through the lookup it is given.
EnvironmentLookup Settings(std::map<std::string, std::string> values) {
  // The lookup keeps its own copy of the map, since the argument is gone once Settings has
  // returned.
  return [values](const std::string& name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// "device:inode" of fd, as systemd gives JOURNAL_STREAM.
std::string StreamOf(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The log on this host: what OpenConsole gives for an output that is no terminal.
class LinuxLogTest : public testing::TestWithParam<log_cases::Case> {};

TEST_P(LinuxLogTest, APipeAndAFileGetTheSameBytes) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  char path[] = "/tmp/tovrin-log-test.XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // Without a name the file lives only as long as its descriptor, so nothing is left in /tmp even
  // if an ASSERT ends the test early.
  unlink(path);
  for (const int fd : {fds[1], file}) {
    // No JOURNAL_STREAM is set, so no priorities are written. The console is destroyed at the end
    // of each pass, which sends out whatever it still holds.
    std::unique_ptr<Console> console = OpenConsole(fd, Settings({}));
    GetParam().draw(*console);
  }
  // The same pipe, now named as the journal's stream, so each case is drawn once more with
  // priorities.
  std::unique_ptr<Console> journal =
      OpenConsole(fds[1], Settings({{"JOURNAL_STREAM", StreamOf(fds[1])}}));
  GetParam().draw(*journal);
  // The console must go before its descriptor does, as closing it may write an unfinished line.
  journal.reset();
  // This read end does wait: the loop below ends only because the last write end is closed and the
  // read returns 0.
  close(fds[1]);

  std::string piped;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) piped.append(buffer, n);
  close(fds[0]);
  EXPECT_EQ(piped, GetParam().written + GetParam().withPriorities) << "the pipe, then the journal";
  std::string filed(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
  ASSERT_EQ(pread(file, filed.data(), filed.size(), 0), static_cast<ssize_t>(filed.size()));
  close(file);
  EXPECT_EQ(filed, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxLogTest, testing::ValuesIn(log_cases::All()),
                         [](const testing::TestParamInfo<log_cases::Case>& c) {
                           return c.param.name;
                         });

TEST_F(ConsoleWritesTest, TheLogWritesEachLineInOneWrite) {
  std::unique_ptr<Console> console = OpenLog(WriteEnd(), Settings({}));
  console->SetTextColour(12);
  console->PrintText("Kropping *.MSG files in ");
  console->PrintText("M:\\NET");
  // Unlike the screen, the log does not give up part of a line on Flush, so a line is never split
  // over two writes.
  console->Flush();
  EXPECT_EQ(Writes(), Packets{}) << "nothing before the line ends";
  console->NewLine();
  console->PrintText(std::string(100, 'w'));
  console->NewLine();
  console->PrintText("Error 31");
  console->Close();
  // The log leaves out the colour, does not break the 100 characters at column 80, and adds the
  // line end that the last line lacks.
  EXPECT_EQ(Writes(), (Packets{"Kropping *.MSG files in M:\\NET\n", std::string(100, 'w') + "\n",
                               "Error 31\n"}));
}

TEST_F(TerminalConsoleTest, TheLogNotesAFailedWrite) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  {
    std::unique_ptr<Console> console = OpenLog(WriteEnd(), Settings({}));
    console->PrintText("shown");
    console->NewLine();
    // The log writes only when a line ends, so each check stands after a NewLine: first with a
    // reader, then without one.
    EXPECT_FALSE(console->WriteFailed());
    CloseReadEnd();
    console->PrintText("lost");
    console->NewLine();
    EXPECT_TRUE(console->WriteFailed());
  }
  sigaction(SIGPIPE, &previous, nullptr);
}

// On a terminal the screen, with escapes as the settings it is given allow.
TEST(OpenConsoleTest, OnATerminalTheSettingsGivenDecideTheEscapes) {
  struct Case {
    std::map<std::string, std::string> settings;
    bool escapes;
  };
  // An empty NO_COLOR counts as not set, and a missing TERM does not turn escapes off; "dumb"
  // does.
  for (const Case& c : {Case{{}, true}, Case{{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},
                        Case{{{"NO_COLOR", "1"}}, false}, Case{{{"TERM", "dumb"}}, false}}) {
    int leader = -1;
    int follower = -1;
    ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, nullptr), 0);
    {
      std::unique_ptr<Console> console = OpenConsole(follower, Settings(c.settings));
      console->SetTextColour(12);
      console->PrintText("x");
      console->NewLine();
    }
    std::string shown;
    pollfd ready{leader, POLLIN, 0};
    // The CR is added by the terminal's own output processing. The loop stops at the line end
    // because no end of file comes while the follower is open.
    while (shown.find("x\r\n") == std::string::npos && poll(&ready, 1, 5000) == 1) {
      char buffer[256];
      const ssize_t n = read(leader, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(shown.find("x\r\n"), std::string::npos);
    // The colour sequence stands before the x, so it has arrived once the line end has. The reset
    // that follows may still be on its way and is not relied on.
    EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.escapes) << shown;
    close(leader);
    close(follower);
  }
}

}  // namespace
}  // namespace tovrin
