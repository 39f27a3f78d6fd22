/*
 * Keeps a grid of coloured cells and a cursor, and tells an optional listener what was written and
 * where lines ended. Rows form a ring that begins at top_, so a scroll moves no cells: EndLine
 * shifts top_, and At turns a screen row into its stored place.
 */
#include "platform/screen/text_screen.h"

#include <algorithm>
#include <cassert>

namespace tovrin {

TextScreen::TextScreen() { cells_.fill(Cell{}); }

void TextScreen::SetTextColour(int colour) { colour_ = colour & 0x0F; }

void TextScreen::ClearScreen() {
  cells_.fill(Cell{kBlank, static_cast<unsigned char>(colour_)});
  top_ = 0;
  row_ = 1;
  column_ = 1;
}

void TextScreen::PrintText(std::string_view text, ScreenEvents* events) {
  const std::size_t length = text.size();
  if (length == 0) return;
  const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
  // With 80 columns, column 71 leaves room for ten: 12 bytes move to the next row first, while 90
  // bytes, too long for one row, start here and fill 10 cells and then 80.
  if (column_ != 1 && length <= static_cast<std::size_t>(kColumns) && length > room) {
    EndLine(events);
  }
  const auto colour = static_cast<unsigned char>(colour_);
  std::size_t done = 0;
  while (done < length) {
    const std::size_t take =
        std::min(static_cast<std::size_t>(kColumns - column_ + 1), length - done);
    const std::string_view run = text.substr(done, take);
    Cell* cell = &CellAt(row_, column_);
    for (const char byte : run) *cell++ = Cell{static_cast<unsigned char>(byte), colour};
    if (events != nullptr) events->Cells(row_, column_, run);
    column_ += static_cast<int>(take);
    done += take;
    if (column_ > kColumns) EndLine(events);
  }
}

void TextScreen::NewLine(ScreenEvents* events) { EndLine(events); }

const TextScreen::Cell& TextScreen::At(int row, int column) const {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  // With 25 rows and top_ at 3, screen row 24 is stored row (3 + 24 - 1) % 25 = 1.
  return cells_[static_cast<std::size_t>(((top_ + row - 1) % kRows) * kColumns + column - 1)];
}

TextScreen::Cell& TextScreen::CellAt(int row, int column) {
  return const_cast<Cell&>(static_cast<const TextScreen&>(*this).At(row, column));
}

std::string TextScreen::Row(int row) const {
  std::string bytes;
  bytes.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column)
    bytes.push_back(static_cast<char>(At(row, column).byte));
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is erased.
  bytes.erase(bytes.find_last_not_of(static_cast<char>(kBlank)) + 1);
  return bytes;
}

void TextScreen::BlankRow(int row) {
  Cell* cell = &CellAt(row, 1);
  std::fill(cell, cell + kColumns, Cell{kBlank, static_cast<unsigned char>(colour_)});
}

void TextScreen::EndLine(ScreenEvents* events) {
  column_ = 1;
  const bool scrolled = row_ == kRows;
  if (scrolled) {
    // top_ moves first: the bottom row is then the old top row, whose cells must be blanked before
    // they show again.
    top_ = (top_ + 1) % kRows;
    BlankRow(kRows);
  } else {
    ++row_;
  }
  if (events != nullptr) events->LineEnd(scrolled);
}

}  // namespace tovrin
