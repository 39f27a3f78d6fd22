#include "platform/linux/signals.h"

#include <linux/input.h>
#include <linux/kd.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace tovrin::signals {

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handlers read these without locks");

constexpr char kReset[] = "\x1b[0m";

std::atomic<bool> breakRequested{false};
std::atomic<int> breakSignal{0};  // the first break signal that came

// The screen's output and its terminal. The program's thread changes it only while the handlers
// are held back (HeldBack); the handlers hold each other back.
struct Output {
  std::atomic<int> fd{-1};
  std::atomic<bool> escapes{false};
  std::atomic<bool> terminal{false};       // fd is a terminal whose settings were read
  std::atomic<bool> settingsTaken{false};  // the run's settings are in force
  std::atomic<bool> coloursShown{false};
  std::atomic<bool> coloursLost{false};
  termios own{};  // the terminal's settings before the run changed them
};
Output output;

std::atomic<int> speakerFd{-1};
std::atomic<bool> speakerIsConsole{false};

// The run's settings: the terminal's own without the echo of typed keys, and a break key that
// does not throw away rows written but not yet shown.
termios RunSettings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
  settings.c_lflag |= NOFLSH;
  return settings;
}

// Every signal that comes from outside (the breaks, the job control signals, SIGTTOU among
// them, the fatal ones that are sent); faults stay deliverable.
sigset_t FromOutside() {
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  return all;
}

// Holds back, on this thread, every signal that comes from outside while the program's thread
// changes what the handlers read.
class HeldBack {
 public:
  HeldBack() {
    const sigset_t outside = FromOutside();
    pthread_sigmask(SIG_BLOCK, &outside, &saved_);
  }
  ~HeldBack() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HeldBack(const HeldBack&) = delete;
  HeldBack& operator=(const HeldBack&) = delete;

 private:
  sigset_t saved_;
};

// ---- What the handlers do (async-signal-safe) ----

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// The terminal's own settings and attributes back. Nothing here can stop the process: a
// background process that writes (under "stty tostop") or changes the settings would be
// stopped by SIGTTOU, which the handlers hold back.
void HandBackTerminal() {
  const int fd = output.fd.load();
  if (fd < 0) return;
  if (output.escapes.load() && output.coloursShown.exchange(false)) {
    WriteAll(fd, kReset, sizeof kReset - 1);
    output.coloursLost.store(true);
  }
  if (output.settingsTaken.exchange(false)) tcsetattr(fd, TCSANOW, &output.own);
}

// The run's settings again, after a stop, when the process is back in the foreground. The
// terminal's own settings are read anew: the user may have changed them meanwhile.
void TakeTerminalAgain() {
  const int fd = output.fd.load();
  if (fd < 0 || !output.terminal.load() || output.settingsTaken.load() || !InForeground(fd)) {
    return;
  }
  termios now{};
  if (tcgetattr(fd, &now) != 0) return;
  output.own = now;
  const termios run = RunSettings(now);
  if (tcsetattr(fd, TCSANOW, &run) == 0) output.settingsTaken.store(true);
}

void SilenceSpeaker() {
  const int fd = speakerFd.load();
  if (fd < 0) return;
  if (speakerIsConsole.load()) {
    ioctl(fd, KIOCSOUND, 0UL);
    return;
  }
  input_event events[2] = {};
  events[0].type = EV_SND;
  events[0].code = SND_TONE;
  events[0].value = 0;
  events[1].type = EV_SYN;
  events[1].code = SYN_REPORT;
  WriteAll(fd, reinterpret_cast<const char*>(events), sizeof events);
}

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

extern "C" void OnBreak(int signal) {
  int none = 0;
  breakSignal.compare_exchange_strong(none, signal);
  breakRequested.store(true);
}

extern "C" void OnFatal(int signal) {
  HandBackTerminal();
  SilenceSpeaker();
  // The default action once more: the signal stays pending while this handler runs, and ends
  // the process as soon as it returns.
  SetDisposition(signal, SIG_DFL);
  raise(signal);
}

extern "C" void OnStop(int signal) {
  const int savedErrno = errno;
  HandBackTerminal();
  SilenceSpeaker();
  // Stop the way the signal's default stops; in an orphaned process group the kernel does not
  // stop, and the run simply goes on. This handler is put back for the next stop.
  struct sigaction mine {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal, &stop, &mine);
  raise(signal);
  sigset_t only;
  sigset_t saved;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, &saved);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  sigaction(signal, &mine, nullptr);
  TakeTerminalAgain();
  errno = savedErrno;
}

extern "C" void OnContinue(int) {
  const int savedErrno = errno;
  TakeTerminalAgain();
  errno = savedErrno;
}

// Installs handler for signal, unless the process was started with it ignored.
void InstallUnlessIgnored(int signal, void (*handler)(int), int flags) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);           // no handler runs inside another
  action.sa_flags = SA_RESTART | flags;  // a signal never cuts a read, a write or a drain short
  sigaction(signal, &action, nullptr);
}

}  // namespace

void Install() {
  breakRequested.store(false);
  breakSignal.store(0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) InstallUnlessIgnored(signal, OnBreak, 0);
  for (const int signal :
       {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM,
        SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS}) {
    InstallUnlessIgnored(signal, OnFatal, SA_ONSTACK);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    InstallUnlessIgnored(signal, OnFatal, 0);
  }
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) InstallUnlessIgnored(signal, OnStop, 0);
  InstallUnlessIgnored(SIGCONT, OnContinue, 0);
}

void IgnoreOutputSignals() {
  for (const int signal : {SIGPIPE, SIGXFSZ}) SetDisposition(signal, SIG_IGN);
}

bool BreakRequested() { return breakRequested.load(); }

int BreakSignal() { return breakSignal.load(); }

std::thread StartWithoutSignals(std::function<void()> body) {
  // The new thread takes the mask of the thread that starts it.
  const sigset_t outside = FromOutside();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &outside, &saved);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

void SilencePcSpeaker() { SilenceSpeaker(); }

TerminalCall::TerminalCall() {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &saved_);
}

TerminalCall::~TerminalCall() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool InForeground(int fd) {
  // A terminal that is not the process's controlling terminal has no foreground to be in.
  const pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

void AdoptOutput(int fd, bool escapes, bool isTerminal) {
  HeldBack held;
  output.fd.store(-1);
  output.escapes.store(escapes);
  output.coloursShown.store(false);
  output.coloursLost.store(false);
  output.settingsTaken.store(false);
  output.terminal.store(false);
  if (isTerminal && tcgetattr(fd, &output.own) == 0) {
    output.terminal.store(true);
    const termios run = RunSettings(output.own);
    if (InForeground(fd) && tcsetattr(fd, TCSANOW, &run) == 0) output.settingsTaken.store(true);
  }
  output.fd.store(fd);
}

void ReleaseOutput(int fd) {
  HeldBack held;
  if (output.fd.load() != fd) return;
  output.fd.store(-1);
  if (output.settingsTaken.exchange(false)) tcsetattr(fd, TCSANOW, &output.own);
}

void NoteColours(bool shown) { output.coloursShown.store(shown); }

bool TakeColoursLost() { return output.coloursLost.exchange(false); }

void AdoptPcSpeaker(int fd, bool console) {
  HeldBack held;
  speakerIsConsole.store(console);
  speakerFd.store(fd);
}

void ReleasePcSpeaker(int fd) {
  HeldBack held;
  if (speakerFd.load() == fd) speakerFd.store(-1);
}

}  // namespace tovrin::signals
