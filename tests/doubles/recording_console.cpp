#include "doubles/recording_console.h"

namespace tovrin {

void RecordingConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  log.push_back("SetTextColour " + std::to_string(colour));
}

void RecordingConsole::ClearScreen() {
  screen_.ClearScreen();
  log.emplace_back("ClearScreen");
}

void RecordingConsole::PrintText(const Text& text) {
  screen_.PrintText(text);
  log.push_back("PrintText " + text);
}

void RecordingConsole::NewLine() {
  screen_.NewLine();
  log.emplace_back("NewLine");
}

void RecordingConsole::Close() {
  ++closeCount;
  closed = true;
  log.emplace_back("Close");
}

}  // namespace tovrin
