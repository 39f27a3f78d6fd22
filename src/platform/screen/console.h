#pragma once

#include "platform/text.h"

namespace tovrin {

// How much a line matters, for a log that keeps it: the syslog priorities the journal files
// it under.
enum class LinePriority { kError = 3, kWarning = 4, kInfo = 6 };

// The text screen: 80 columns, 16 colours on black, a cursor. No operation fails: a screen
// that cannot be written to (a closed pipe, a hung-up terminal) is ignored.
class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  virtual ~Console() = default;

  // Foreground colour 0 to 15 of the PC palette, black background, for all later output.
  virtual void SetTextColour(int colour) = 0;
  // Blanks every cell in the current colour and puts the cursor at row 1, column 1.
  virtual void ClearScreen() = 0;
  // Writes every byte of text as one cell (its code page 437 glyph) at the cursor; a text that
  // would cross the right edge but fits in a row starts on the next row, and the cursor wraps
  // after the last column.
  virtual void PrintText(const Text& text) = 0;
  // Moves the cursor to column 1 of the next row, scrolling on the bottom row.
  virtual void NewLine() = 0;
  // The priority of every line from the next one that begins (kInfo until then): a log that
  // keeps priorities files each line under the one in force when its first byte came. A screen
  // shows nothing of it.
  virtual void SetLinePriority(LinePriority priority) = 0;
  // A line that only a log keeps (a file, a pipe, the journal), under priority: a line under way
  // ends first, and text is shown byte by byte as PrintText shows it. A screen shows nothing of
  // it.
  virtual void LogLine(const Text& text, LinePriority priority) = 0;
  // True once a write of the output has failed (a full disk, a closed pipe): something the
  // run showed did not arrive.
  virtual bool WriteFailed() const = 0;
  // Shows everything written so far (a console may hold a line's bytes until the line ends).
  // Called before every wait, so that no output is held back across a pause or a tone.
  virtual void Flush() = 0;
  // The run is over: leaves the screen's contents and cursor as they are, but hands the
  // terminal back with its own attributes and settings.
  virtual void Close() = 0;
};

// The keyboard, as far as the program listens to it: the break request.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True once the user has asked to break off the run (Ctrl+C, or SIGTERM or SIGHUP).
  virtual bool BreakRequested() = 0;
  // What asked for the break, in a few words ("SIGTERM", "Ctrl+C"); empty before one came.
  virtual Text BreakCause() const = 0;
  // Throws away keys typed but not yet read.
  virtual void DiscardTypedKeys() = 0;
};

}  // namespace tovrin
