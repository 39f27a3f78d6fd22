#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tovrin {

// What PrintText and NewLine did, told in order, for a console that mirrors the screen on a
// device: runs of cells written on one row, and the line ends between them.
class ScreenEvents {
 public:
  virtual ~ScreenEvents() = default;

  // bytes went into consecutive cells of one row, the first at (row, column).
  virtual void Cells(int row, int column, std::string_view bytes) = 0;
  // The cursor went to column 1 of the next row; scrolled says the screen scrolled up for it.
  virtual void LineEnd(bool scrolled) = 0;
};

// The PC text screen: 80 by 25 cells, each a byte and its colour, a cursor and the current
// colour. It starts blank in colour 7 with the cursor at row 1, column 1. Rows and columns
// count from 1. Every operation takes time in proportion to the text it is given.
//
// The cursor never rests beyond the last column: writing the last column of a row moves it at
// once to column 1 of the next row, as NewLine does. So a text ending exactly in the last
// column, followed by NewLine, leaves one empty row.
class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kStartColour = 7;
  static constexpr unsigned char kBlank = ' ';

  struct Cell {
    unsigned char byte = kBlank;
    unsigned char colour = kStartColour;
  };

  TextScreen();

  // The colour of later cells: 0 to 15; only the low four bits of colour count.
  void SetTextColour(int colour);
  // Every cell blank in the current colour; the cursor to row 1, column 1.
  void ClearScreen();
  // Every byte of text into one cell, in the current colour, from the cursor on. A text that
  // would cross the right edge but fits in a row (80 bytes or fewer), with the cursor not in
  // column 1, first goes to column 1 of the next row, as after NewLine. After the last column
  // the cursor wraps as NewLine does. Tells events, if given, what it did.
  void PrintText(std::string_view text, ScreenEvents* events = nullptr);
  // The cursor to column 1 of the next row. On the bottom row the screen scrolls up one row
  // and the new bottom row is blank in the current colour.
  void NewLine(ScreenEvents* events = nullptr);

  int Colour() const { return colour_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  // The cell at (row, column); both must be on the screen.
  const Cell& At(int row, int column) const;
  // The bytes of a row, without its trailing blanks.
  std::string Row(int row) const;

 private:
  Cell& CellAt(int row, int column);
  void BlankRow(int row);
  void EndLine(ScreenEvents* events);

  // The rows form a ring: screen row 1 is stored at top_, so scrolling moves top_ on and
  // blanks one row instead of moving the other 24.
  std::array<Cell, kColumns * kRows> cells_;
  int top_ = 0;
  int row_ = 1;
  int column_ = 1;
  int colour_ = kStartColour;
};

}  // namespace tovrin
