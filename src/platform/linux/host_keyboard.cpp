#include "platform/linux/host_keyboard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace tovrin {

namespace {

volatile std::sig_atomic_t breakSignalled = 0;

extern "C" void OnBreakSignal(int) { breakSignalled = 1; }

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a signal never cuts a read, a write or a drain short
  sigaction(signal, &action, nullptr);
}

// A break signal the program was started with ignored (nohup, a background job of a shell
// without job control) was not meant for it: it stays ignored.
void InstallBreak(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  Install(signal, OnBreakSignal);
}

}  // namespace

HostKeyboard::HostKeyboard() {
  breakSignalled = 0;
  InstallBreak(SIGINT);
  InstallBreak(SIGTERM);
  InstallBreak(SIGHUP);
  Install(SIGPIPE, SIG_IGN);
}

bool HostKeyboard::BreakRequested() { return breakSignalled != 0; }

void HostKeyboard::DiscardTypedKeys() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace tovrin
