#include "platform/windows/keyboard.h"

#include <windows.h>

#include <string>

namespace tovrin {

namespace {

ConsoleEvents* installed = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  return installed != nullptr && installed->Handle(event) ? TRUE : FALSE;
}

}  // namespace

bool ConsoleEvents::Handle(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Request(event);
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      EndAfterTheLine(event);
      return true;
    case CTRL_LOGOFF_EVENT:
      // Another session's logoff: the run goes on.
      if (interactive_) EndAfterTheLine(event);
      return true;
    default:
      return false;
  }
}

void ConsoleEvents::Request(unsigned long event) {
  unsigned long none = ~0ul;
  event_.compare_exchange_strong(none, event);
  int running = kRunning;
  state_.compare_exchange_strong(running, kRequested);
}

const char* ConsoleEvents::Cause() const { return CauseOf(event_.load()); }

const char* ConsoleEvents::CauseOf(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "a closed console";
    case CTRL_LOGOFF_EVENT:
      return "a logoff";
    case CTRL_SHUTDOWN_EVENT:
      return "a shutdown";
    default:
      return "";
  }
}

void ConsoleEvents::EndAfterTheLine(unsigned long event) {
  Request(event);
  Sleep(static_cast<DWORD>(limit_.count()));
  int requested = kRequested;
  if (state_.compare_exchange_strong(requested, kTakenOver)) {
    // The line is still under way: it ends here, but never in the middle of a file's deletion.
    holdOffDeletions_();
    if (log_ != nullptr) {
      log_->Write(std::string("tovrin: stopped by ") + CauseOf(event) +
                  " before the line above was finished\r\n");
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(breakStatus_));
  }
  // The run is acting on the break and ends the process itself; Windows ends it should that
  // take too long.
  Sleep(INFINITE);
}

bool ConsoleEvents::BreakRequested() {
  int requested = kRequested;
  if (state_.compare_exchange_strong(requested, kActedOn)) return true;
  // The handler has taken the end over: it ends the process at once.
  if (state_.load() == kTakenOver) Sleep(INFINITE);
  return state_.load() == kActedOn;
}

bool InInteractiveSession() {
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session) || session == 0) return false;
  const HWINSTA station = GetProcessWindowStation();
  wchar_t name[64] = {};
  DWORD needed = 0;
  if (station == nullptr ||
      !GetUserObjectInformationW(station, UOI_NAME, name, sizeof name - sizeof name[0], &needed)) {
    return false;
  }
  return lstrcmpiW(name, L"WinSta0") == 0;
}

void InstallConsoleEvents(ConsoleEvents& events) {
  installed = &events;
  SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void WindowsKeyboard::DiscardTypedKeys() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && input != nullptr && GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);
  }
}

}  // namespace tovrin
