/*
 * Passes each drawing call to the screen model, then notes it in the console's own log and, when
 * one is set, in an event log that other doubles can share. Tests can so read both the picture and
 * the order of calls.
 */
#include "doubles/recording_console.h"

#include <string>

namespace tovrin {

void RecordingConsole::SetTextColour(int colour) {
  screen_.SetTextColour(colour);
  log.push_back("SetTextColour " + std::to_string(colour));
  if (events != nullptr) events->Add("Colour " + std::to_string(colour));
}

void RecordingConsole::ClearScreen() {
  screen_.ClearScreen();
  log.emplace_back("ClearScreen");
  if (events != nullptr) events->Add("Clear");
}

void RecordingConsole::PrintText(const Text& text) {
  screen_.PrintText(text);
  log.push_back("PrintText " + text);
  // The priority in force at this moment is stored, so a later SetLinePriority does not change it.
  prioritised.push_back("<" + std::to_string(static_cast<int>(priority)) + ">" + text);
  if (events != nullptr) events->Add("Print[" + text + "]");
}

void RecordingConsole::NewLine() {
  screen_.NewLine();
  log.emplace_back("NewLine");
  if (events != nullptr) events->Add("NewLine");
}

void RecordingConsole::Close() {
  // The count shows a second Close, which the flag alone would hide.
  ++closeCount;
  closed = true;
  log.emplace_back("Close");
  if (events != nullptr) events->Add("CloseConsole");
}

}  // namespace tovrin
