/*
 * Runs a program as a child process on a pseudo-terminal or with its output on pipes, records what
 * it does, and turns raw terminal output into a grid of coloured cells. Arguments and environment
 * are prepared before the fork; the child then sets up its streams and executes the program,
 * directly or as a job under a session leader. Meanwhile the parent reads the output, acts at the
 * requested moments, enforces the timeout and fills one RunResult. The parent has to close its
 * copies of the child's stream ends first, or the end of the output would not be noticed. The
 * screen parser works apart from this on recorded bytes, keeping cursor, colour and any unfinished
 * sequence between feeds.
 */
#include "e2e/pty_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tovrin::e2e {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The argument and environment vectors for execve, built before the fork.
class ExecArguments {
 public:
  // All strings go into one list, arguments first, and argumentCount_ marks the border. With args
  // {"/s"} it is 2: strings 0 and 1 become argv, the rest envp.
  ExecArguments(const std::string& program, const RunOptions& options) {
    strings_.push_back(program);
    strings_.insert(strings_.end(), options.args.begin(), options.args.end());
    argumentCount_ = strings_.size();

    // A map gives each name one entry, so a later setting replaces the inherited one instead of
    // standing beside it.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const std::size_t equals = text.find('=');
      if (equals == std::string_view::npos) continue;
      // The split is at the first equals sign, so A=b=c gives the name A and the value b=c.
      variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    // This comes before the caller's settings are applied, so a test can still set any of these
    // names on purpose.
    std::erase_if(variables, [](const auto& variable) {
      return variable.first == "NO_COLOR" || variable.first == "JOURNAL_STREAM" ||
             variable.first.rfind("TOVRIN_", 0) == 0;
    });
    variables["TERM"] = "xterm-256color";
    for (const auto& [name, value] : options.env) {
      // An entry without a value removes the variable, which also works for the TERM set above.
      if (value) {
        variables[name] = *value;
      } else {
        variables.erase(name);
      }
    }
    for (const auto& [name, value] : variables) strings_.push_back(name + "=" + value);

    // Pointers are taken once the list is complete: a later push_back could reallocate it and
    // leave them dangling.
    for (std::size_t i = 0; i < strings_.size(); ++i) {
      auto& vector = i < argumentCount_ ? argv_ : envp_;
      vector.push_back(strings_[i].data());
    }
    // execve finds the end of each vector by a null pointer.
    argv_.push_back(nullptr);
    envp_.push_back(nullptr);
  }

  // In the child: goes to the working directory and runs the program; never returns.
  [[noreturn]] void Exec(const std::string& workDir) {
    // An empty workDir leaves the child in the directory of the tests.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      static constexpr char kMessage[] = "pty_run: cannot enter the working directory\n";
      // A plain write and _exit, because after a fork stdio could flush buffers copied from the
      // parent. The size leaves out the closing zero byte.
      [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
      _exit(126);
    }
    // The program meets the signals as a shell started from a terminal would give them, even
    // when the tests themselves run with some ignored (a background job ignores SIGINT).
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
      ::signal(signal, SIG_DFL);
    }
    // A run that a signal ends leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    // The signal mask survives execve, so signals blocked in the tests would otherwise stay
    // blocked in the program.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv_[0], argv_.data(), envp_.data());
    // Reached when execve has failed; on success it does not return.
    static constexpr char kMessage[] = "pty_run: cannot run the program\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(127);
  }

 private:
  // Owns the text that argv_ and envp_ point into. It must not change after the constructor, and a
  // copy of the object would still point into the original's strings.
  std::vector<std::string> strings_;
  std::size_t argumentCount_ = 0;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Something done to the child at a moment of the run.
struct Action {
  Moment at;
  std::string bytes;  // typed on the terminal
  bool ctrlC = false;
  // When set, this is called instead of typing the bytes.
  std::function<void(RunControl&)> step;
  // An action is armed when its text has been seen, which fixes due; done then keeps it from
  // running twice.
  bool armed = false;
  bool done = false;
  SteadyClock::time_point due{};
};

// The state letter of a process in /proc (R, S, T, ...); 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name in parentheses may itself hold blanks and parentheses, so the last one counts: in "42
  // (a) b) S 1" the state is two characters after it. A missing file gives an empty text and so 0.
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// What a step gets to act on the running program. Steps run inside the loop of Supervise, so no
// output is read while one is at work, and Output() does not grow until it returns.
class Control : public RunControl {
 public:
  Control(pid_t program, int terminal, const std::string& output)
      : program_(program), terminal_(terminal), output_(output) {}

  pid_t Program() const override { return program_; }
  void Signal(int signal) const override { kill(program_, signal); }
  void Type(const std::string& bytes) const override {
    // A piped run has no terminal, and there typing does nothing.
    if (terminal_ < 0) return;
    [[maybe_unused]] const ssize_t ignored = write(terminal_, bytes.data(), bytes.size());
  }
  termios Settings() const override {
    // Without a terminal the caller gets settings that are all zero.
    termios now{};
    if (terminal_ >= 0) tcgetattr(terminal_, &now);
    return now;
  }
  bool WaitUntilStopped(milliseconds within) const override {
    return WaitFor([](char state) { return state == 'T'; }, within);
  }
  bool WaitUntilRunning(milliseconds within) const override {
    // Lower case t is a stop under a tracer. A process that is gone has state 0, which passes this
    // test as well.
    return WaitFor([](char state) { return state != 'T' && state != 't'; }, within);
  }
  const std::string& Output() const override { return output_; }

 private:
  template <typename Wanted>
  bool WaitFor(Wanted wanted, milliseconds within) const {
    const SteadyClock::time_point until = SteadyClock::now() + within;
    // The state is looked at before the clock, so even a wait of zero tests it once.
    while (!wanted(ProcessState(program_))) {
      if (SteadyClock::now() >= until) return false;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }

  pid_t program_;
  int terminal_;
  const std::string& output_;
};

// Reads the child's output until every stream is closed, acting at the moments asked for;
// then waits for the child. One stream (a terminal) or two (standard output and error).
// program is the process that runs the program: the child itself, or its job.
void Supervise(pid_t pid, pid_t programPid, int terminal, std::vector<int> streams,
               const std::string& program, const RunOptions& options, RunResult& result) {
  const SteadyClock::time_point start = SteadyClock::now();
  // One deadline covers both reading the output and waiting for the exit.
  const SteadyClock::time_point deadline = start + options.timeout;
  std::vector<Action> actions;
  // On a terminal the byte 3 is typed and the terminal's own settings decide whether it becomes
  // SIGINT; on pipes the signal is sent directly.
  if (options.ctrlC) actions.push_back({*options.ctrlC, "\x03", true, nullptr});
  if (terminal >= 0) {
    for (const Typing& typing : options.typing)
      actions.push_back({typing.at, typing.bytes, false, nullptr});
  }
  for (const Step& step : options.steps) actions.push_back({step.at, "", false, step.act});
  // Same order as streams, so index i links a stream with its text. A terminal has one stream, and
  // the second text stays empty.
  std::vector<std::string*> sinks = {&result.output, &result.errorOutput};
  Control control(programPid, terminal, result.output);
  auto sampleModes = [&] {
    termios now{};
    if (terminal < 0 || tcgetattr(terminal, &now) != 0) return;
    // Each distinct value is kept once, in the order first seen. Sampling follows a read, so a
    // change made and undone without output in between can be missed.
    if (std::find(result.localModesSeen.begin(), result.localModesSeen.end(), now.c_lflag) ==
        result.localModesSeen.end()) {
      result.localModesSeen.push_back(now.c_lflag);
    }
  };

  std::size_t open = streams.size();
  while (open > 0) {
    const SteadyClock::time_point now = SteadyClock::now();
    // The earliest moment at which something must happen; it limits how long poll may sleep.
    SteadyClock::time_point wake = deadline;
    for (Action& action : actions) {
      if (action.done) continue;
      // The search covers all output so far, so a text split over two reads is still found. An
      // empty text arms the action in the first pass.
      if (!action.armed && (action.at.whenSeen.empty() ||
                            result.output.find(action.at.whenSeen) != std::string::npos)) {
        action.armed = true;
        action.due = now + action.at.after;
      }
      // Not an else of the arming above: an action with no delay runs in the same pass that arms
      // it.
      if (action.armed && now >= action.due) {
        action.done = true;
        if (action.ctrlC) result.ctrlCSent = true;
        if (action.step) {
          action.step(control);
        } else if (terminal >= 0) {
          [[maybe_unused]] const ssize_t ignored =
              write(terminal, action.bytes.data(), action.bytes.size());
        } else if (action.ctrlC) {
          kill(programPid, SIGINT);
        }
      } else if (action.armed) {
        // Actions not yet armed need no wake-up time, since new output ends the poll anyway.
        wake = std::min(wake, action.due);
      }
    }
    if (now >= deadline) {
      result.timedOut = true;
      break;
    }

    std::vector<pollfd> polled;
    // A closed stream stays in the list as -1, which poll skips, so the indexes keep matching
    // sinks.
    for (const int fd : streams) polled.push_back({fd, POLLIN, 0});
    // Rounded up: 0.4 ms cut down to 0 would make the loop spin until the moment came. The lower
    // limit of 0 matters because poll takes a negative time as no limit.
    const auto wait = std::chrono::ceil<milliseconds>(wake - now).count();
    if (poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(wait, 0))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      // Any event leads to a read, a hang-up included, so output still waiting is collected before
      // the end is seen.
      if (streams[i] < 0 || polled[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
        sampleModes();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The end of the stream; a terminal says EIO once no one has it open any more.
        polled[i].fd = -1;
        streams[i] = -1;
        --open;
      }
    }
  }

  int status = 0;
  while (!result.timedOut) {
    // The streams can close before the process ends. Polling instead of blocking keeps the
    // deadline in force for a program that closes its output and goes on.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) break;
    if (waited < 0 && errno != EINTR) break;
    if (SteadyClock::now() >= deadline) {
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  if (result.timedOut) {
    // A negative id addresses the whole process group, which takes in children of the program. A
    // job has a group apart from its session leader's, hence the separate signals for both ids.
    kill(-programPid, SIGKILL);
    kill(programPid, SIGKILL);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this collects the killed child rather than leaving a zombie.
    waitpid(pid, &status, 0);
    ADD_FAILURE() << program << " did not end within " << options.timeout.count()
                  << " ms; its output so far: " << testing::PrintToString(result.output);
  } else if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.elapsed = std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start);
}

// In the child that leads the terminal's session, as a shell does: starts the program as a job
// in a process group of its own, in the foreground or the background, tells the harness its
// process id through reportFd, and ends the way the job ends. Never returns.
[[noreturn]] void LeadTheSession(ExecArguments& exec, const RunOptions& options, int reportFd) {
  const bool foreground = options.job == JobPlace::kForegroundJob;
  const pid_t job = fork();
  if (job == 0) {
    // Parent and child both make this call, because either may run first and the group must exist
    // before it is given the terminal.
    setpgid(0, 0);
    if (foreground) {
      // Takes the terminal for its group, as a shell's child does, without being stopped.
      ::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpgrp());
    }
    // Exec puts SIGTTOU back to its default, so ignoring it above does not carry over into the
    // program.
    exec.Exec(options.workDir);
  }
  // Nothing has been written to the pipe here, so the harness reads its end and reports that the
  // job did not start.
  if (job < 0) _exit(125);
  setpgid(job, job);
  if (foreground) {
    ::signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, job);
  }
  // The keys of the terminal are not for the leader.
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP}) {
    ::signal(signal, SIG_IGN);
  }
  // Sent after the group and the foreground are settled, so the harness does not act on a job that
  // is not yet in place.
  [[maybe_unused]] const ssize_t reported = write(reportFd, &job, sizeof job);
  close(reportFd);
  int status = 0;
  // Without WUNTRACED a job that is merely stopped does not end this wait.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(125);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  ::signal(signal, SIG_DFL);
  // The leader ends itself with the job's signal, so Supervise sees the same kind of end as
  // without a leader. The default action is restored and the signal unblocked first, or it would
  // have no effect.
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  kill(getpid(), signal);
  // For a signal whose default action does not end the process; the code follows the shells, so
  // signal 2 would give 130.
  _exit(128 + signal);
}

}  // namespace

RunResult RunOnTerminal(const std::string& program, const RunOptions& options) {
  RunResult result;
  ExecArguments exec(program, options);
  winsize size{};
  // The terminal has the same size as the parsed screen, so the program and the parser agree on
  // where lines wrap.
  size.ws_row = ParsedScreen::kRows;
  size.ws_col = ParsedScreen::kColumns;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return result;
  }
  // The program must not inherit this end: an open copy in the child would keep the terminal from
  // hanging up when the harness closes its own.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  termios before{};
  // Read before the fork, while the program cannot yet have changed anything.
  tcgetattr(slave, &before);
  result.localModesBefore = before.c_lflag;

  // A job's process id comes back from the session leader through a pipe.
  int jobPid[2] = {-1, -1};
  if (options.job != JobPlace::kSessionLeader && pipe2(jobPid, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // Starts a new session with this terminal as its controlling one and puts it on standard
    // input, output and error.
    if (login_tty(slave) != 0) _exit(125);
    if (options.job == JobPlace::kSessionLeader) exec.Exec(options.workDir);
    LeadTheSession(exec, options, jobPid[1]);
  }
  // While the parent held this end open, reading the other would not report the end of the output,
  // and the run would last until the timeout.
  close(slave);
  if (pid < 0) {
    close(master);
    ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    return result;
  }
  pid_t programPid = pid;
  if (options.job != JobPlace::kSessionLeader) {
    // With this copy closed, the read below returns at once if the leader ends without reporting.
    close(jobPid[1]);
    pid_t job = -1;
    if (read(jobPid[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
      ADD_FAILURE() << "the session leader did not start the job";
    } else {
      // If no id arrived, programPid stays that of the leader, so supervision still has a process
      // to signal.
      programPid = job;
    }
    close(jobPid[0]);
  }
  Supervise(pid, programPid, master, {master}, program, options, result);
  termios after{};
  // Asked through the harness's end, which must still be open: the settings go with the terminal.
  if (tcgetattr(master, &after) == 0) result.localModesAfter = after.c_lflag;
  close(master);
  return result;
}

RunResult RunPiped(const std::string& program, const RunOptions& given) {
  RunResult result;
  // A copy, because the journal variable may be added to the environment and the caller's options
  // must stay as they are.
  RunOptions options = given;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return result;
  }
  if (options.journalStream) {
    struct stat st {};
    if (fstat(out[1], &st) == 0) {
      // Device and inode of the output pipe, the form in which systemd tells a service that its
      // output goes to the journal. It has to be set before ExecArguments copies the environment.
      options.env["JOURNAL_STREAM"] = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
  }
  ExecArguments exec(program, options);

  const pid_t pid = fork();
  if (pid == 0) {
    // The child loses any controlling terminal and leads its own process group, which the group
    // kill in Supervise counts on.
    setsid();
    const int nothing = open("/dev/null", O_RDONLY);
    // The copies made by dup2 do not carry the close-on-exec flag, so these three survive execve
    // while the original pipe ends close.
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(125);
    }
    exec.Exec(options.workDir);
  }
  // The end of a pipe is reported once no write end is open, the parent's included.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    return result;
  }
  Supervise(pid, pid, -1, {out[0], err[0]}, program, options, result);
  close(out[0]);
  close(err[0]);
  return result;
}

// --- The screen ---

namespace {

// The PC colour of each ANSI colour 0 to 7 (black, red, green, yellow, blue, magenta, cyan,
// white).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Splits the parameters of a control sequence at the semicolons, with -1 for an empty one. "1;31"
// gives {1, 31}, "1;" gives {1, -1} and "?25" gives {-2}. An empty text gives {-1}, so the result
// has at least one element and callers may read the first.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    if (part.empty()) {
      numbers.push_back(-1);
    } else if (std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      numbers.push_back(std::stoi(std::string(part)));
    } else {
      numbers.push_back(-2);  // not a number
    }
    if (end >= text.size()) break;
    at = end + 1;
  }
  return numbers;
}

}  // namespace

ParsedScreen::ParsedScreen() : cells_(kRows * kColumns) {}

ParsedScreen ParsedScreen::Of(std::string_view raw) {
  ParsedScreen screen;
  screen.Feed(raw);
  return screen;
}

// Rows and columns count from 1 and the cells lie row after row, so row 2, column 1 is cell
// kColumns.
const ParsedScreen::Cell& ParsedScreen::At(int row, int column) const {
  return cells_.at(static_cast<std::size_t>((row - 1) * kColumns + (column - 1)));
}

std::string ParsedScreen::Row(int row) const {
  std::string text;
  std::size_t kept = 0;
  for (int column = 1; column <= kColumns; ++column) {
    text += At(row, column).glyph;
    // Remembers the length in bytes up to the last glyph that is not a blank. A glyph can be
    // several bytes long, so the column number would not do.
    if (At(row, column).glyph != " ") kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string ParsedScreen::Text() const {
  std::string text;
  std::string blankRows;
  for (int row = 1; row <= kRows; ++row) {
    const std::string line = Row(row);
    if (line.empty()) {
      // Blank rows are held back until a row with text follows, so those between texts are kept
      // and those at the bottom are dropped.
      blankRows += "\n";
    } else {
      text += blankRows + line + "\n";
      blankRows.clear();
    }
  }
  return text;
}

void ParsedScreen::Feed(std::string_view raw) {
  // Bytes left from the previous call come first, so a sequence or character cut in two by a read
  // is parsed whole.
  const std::string data = partial_ + std::string(raw);
  partial_.clear();
  std::size_t i = 0;
  while (i < data.size()) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == 0x1B) {
      // Every break out of this loop leaves i at the start of the unfinished piece, which is
      // stored in partial_ at the end.
      if (i + 1 >= data.size()) break;
      if (data[i + 1] != '[') {
        unhandled_.push_back(data.substr(i, 2));
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < data.size() && !(data[end] >= 0x40 && data[end] <= 0x7E)) ++end;
      if (end >= data.size()) break;
      Control(std::string_view(data).substr(i, end - i + 1));
      i = end + 1;
      continue;
    }
    if (byte == '\r') {
      column_ = 1;
      pendingWrap_ = false;
    } else if (byte == '\n') {
      // The column stays as it is; going back to the first takes a carriage return.
      LineFeed();
    } else if (byte == 0x07) {
      ++bells_;
    } else if (byte < 0x20 || byte == 0x7F) {
      unhandled_.push_back(std::string(1, data[i]));
    } else {
      // The first byte of a UTF-8 character tells its length: 0xE2 gives 3. A continuation byte at
      // this place gives 0 and counts as invalid.
      const std::size_t length = byte < 0x80             ? 1
                                 : (byte & 0xE0) == 0xC0 ? 2
                                 : (byte & 0xF0) == 0xE0 ? 3
                                 : (byte & 0xF8) == 0xF0 ? 4
                                                         : 0;
      if (length > 1 && i + length > data.size()) break;
      bool valid = length > 0;
      for (std::size_t k = 1; valid && k < length; ++k) {
        valid = (static_cast<unsigned char>(data[i + k]) & 0xC0) == 0x80;
      }
      if (!valid) {
        unhandled_.push_back(std::string(1, data[i]));
        // One bad byte takes one replacement cell, and parsing resumes at the very next byte, so
        // valid text after it is not lost.
        Put("\uFFFD");
        ++i;
        continue;
      }
      Put(data.substr(i, length));
      i += length;
      continue;
    }
    ++i;
  }
  partial_ = data.substr(i);
}

void ParsedScreen::Put(std::string glyph) {
  // The wrap is put off until another glyph arrives. A line of exactly kColumns glyphs followed by
  // a line break therefore leaves no blank row behind it.
  if (pendingWrap_) {
    column_ = 1;
    LineFeed();
  }
  cells_[static_cast<std::size_t>((row_ - 1) * kColumns + (column_ - 1))] = {std::move(glyph),
                                                                             colour_};
  if (column_ == kColumns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void ParsedScreen::LineFeed() {
  pendingWrap_ = false;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // At the bottom the top row is dropped and a blank one added in the current colour, so the
  // number of cells stays the same and the cursor stays on the last row.
  cells_.erase(cells_.begin(), cells_.begin() + kColumns);
  cells_.resize(cells_.size() + kColumns, Cell{" ", colour_});
}

void ParsedScreen::BlankCells(int row, int fromColumn, int toColumn) {
  for (int column = fromColumn; column <= toColumn; ++column) {
    cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))] = {" ", colour_};
  }
}

void ParsedScreen::Control(std::string_view sequence) {
  const char final = sequence.back();
  // Cuts off the two opening bytes and the final letter: a sequence of 7 bytes with the parameters
  // 1;31 leaves the 4 in the middle.
  const std::string_view text = sequence.substr(2, sequence.size() - 3);
  if (text == "?25" && (final == 'h' || final == 'l')) {
    cursorShown_ = final == 'h';  // a console under Wine hides the cursor while it draws
    return;
  }
  const std::vector<int> parameters = Parameters(text);
  const int first = parameters[0];
  switch (final) {
    case 'm':
      Sgr(parameters, sequence);
      return;
    case 'J':
      // Clears the whole screen and leaves the cursor where it is. This form is the one counted by
      // Clears().
      if (first == 2) {
        for (int row = 1; row <= kRows; ++row) BlankCells(row, 1, kColumns);
        ++clears_;
        return;
      }
      // A missing parameter (-1) means 0, from the cursor to the end. The value -2 is also below
      // zero and has to be shut out separately.
      if (first <= 0 && first != -2) {
        BlankCells(row_, column_, kColumns);
        for (int row = row_ + 1; row <= kRows; ++row) BlankCells(row, 1, kColumns);
        return;
      }
      break;
    case 'K':
      if (first <= 0 && first != -2) {
        BlankCells(row_, column_, kColumns);
        return;
      }
      if (first == 2) {
        BlankCells(row_, 1, kColumns);
        return;
      }
      break;
    case 'C':
      if (parameters.size() == 1 && first != -2) {
        // A missing or zero count moves by one, and the move stops at the right edge instead of
        // wrapping.
        column_ = std::min(kColumns, column_ + std::max(1, first));
        pendingWrap_ = false;
        return;
      }
      break;
    case 'H':
    case 'f':
      if (parameters.size() <= 2 && first != -2 && (parameters.size() < 2 || parameters[1] != -2)) {
        // Missing or zero coordinates mean 1 and large ones are pulled back to the edge, so the
        // cell index stays within the grid. Without parameters the cursor goes to row 1, column 1.
        row_ = std::clamp(first <= 0 ? 1 : first, 1, kRows);
        const int column = parameters.size() == 2 ? parameters[1] : -1;
        column_ = std::clamp(column <= 0 ? 1 : column, 1, kColumns);
        pendingWrap_ = false;
        return;
      }
      break;
    default:
      break;
  }
  // Each case that does not return ends here, so a test can require that nothing was left
  // unhandled.
  unhandled_.emplace_back(sequence);
}

void ParsedScreen::Sgr(const std::vector<int>& parameters, std::string_view sequence) {
  for (const int code : parameters) {
    // An empty parameter is a reset, so a sequence without any sets light grey, colour 7.
    if (code == -1 || code == 0 || code == 39) {
      colour_ = 7;
    } else if (code >= 30 && code <= 37) {
      colour_ = kPcColour[code - 30];
    } else if (code >= 90 && code <= 97) {
      // The bright codes add 8: 92 becomes 8 + 2 = 10.
      colour_ = 8 + kPcColour[code - 90];
    } else if (code != 40 && code != 49) {
      unhandled_.emplace_back(sequence);
      return;
    }
  }
}

}  // namespace tovrin::e2e
