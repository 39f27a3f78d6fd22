#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace tovrin::signals {

// The process's signals, and what their handlers hand back before the process goes.
//
// Every handler is async-signal-safe. Handing back is the terminal's own settings (tcsetattr)
// and one write of the reset of its attributes, and the PC speaker is silenced with one
// zero-tone write (or the console's sound request with 0); nothing else touches a device.
//
// - SIGINT, SIGTERM and SIGHUP set the break request, and nothing else: the run acts on it at
//   its next text. (The sound device is called from a thread of its own that takes none of
//   these signals, so no device call can keep a break from being acted on.)
// - Every other signal whose default ends the process (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, the
//   real-time signals, ...) and SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: the terminal handed
//   back, the PC speaker silenced, then the signal's default action, so that the process ends
//   the way that signal ends it.
// - SIGTSTP (Ctrl+Z), SIGTTIN and SIGTTOU: the terminal handed back, then the process stops as
//   that signal stops it; when it goes on (SIGCONT) in the terminal's foreground, the run's
//   settings are taken again. Every stop is handled so, the second as the first.
// A signal the process was started with ignored (nohup) stays ignored.
//
// Installs the handlers and clears the break request: when a run opens the host, never for
// the usage text or the preview, which end at a break as any program does.
void Install();

// Ignores SIGPIPE and SIGXFSZ, so that a closed output, or one that reaches the file size limit,
// ends nothing: the write fails. Once a process, before anything is written.
void IgnoreOutputSignals();

// True once a break signal has come since Install.
bool BreakRequested();
// The first break signal that came since Install (SIGINT, SIGTERM or SIGHUP); 0 before one.
int BreakSignal();

// Starts a thread that runs body with every signal from outside held back for good (faults
// stay deliverable), so that every such signal goes to the program's own thread. Throws
// std::system_error when no thread can be had.
std::thread StartWithoutSignals(std::function<void()> body);

// Silences the PC speaker adopted below, as the handlers do: one write that cannot block.
void SilencePcSpeaker();

// For as long as it lives, a call on this thread that changes a terminal's settings or flushes
// its input cannot stop the process (SIGTTOU is held back).
class TerminalCall {
 public:
  TerminalCall();
  ~TerminalCall();
  TerminalCall(const TerminalCall&) = delete;
  TerminalCall& operator=(const TerminalCall&) = delete;

 private:
  sigset_t saved_;  // the thread's signal mask before
};

// True when the calling process's group is the foreground group of the terminal behind fd.
bool InForeground(int fd);

// The output the program writes its screen to, from now until ReleaseOutput. On a terminal
// (isTerminal) its settings are read, and while the process is in the terminal's foreground
// the run's are put in force: no echo of typed keys (ECHO, ECHOCTL), and a break key does not
// throw away output not yet shown (NOFLSH). With escapes the handlers end the program's
// colours with "ESC [ 0 m" once a colour has gone out. Replaces an earlier output.
void AdoptOutput(int fd, bool escapes, bool isTerminal);
// The terminal's own settings back, if the run changed them; the handlers leave fd alone from
// now on. Writes nothing.
void ReleaseOutput(int fd);
// The output shows the program's colours (true) or the terminal's own again (false).
void NoteColours(bool shown);
// True, once, when a handler has reset the colours while the program went on writing (a stop
// and a continue): the current colour has to go out again.
bool TakeColoursLost();

// The PC speaker that a handler silences: an input device (one zero-tone event) or a virtual
// console (the sound request with 0), until ReleasePcSpeaker.
void AdoptPcSpeaker(int fd, bool console);
void ReleasePcSpeaker(int fd);

}  // namespace tovrin::signals
