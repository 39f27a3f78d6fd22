// The screen model and the glyph table over arbitrary texts and sequences of operations: the
// cursor always stays on the screen, no row holds more than 80 cells, every byte of a text is
// one cell (in the order given, in the current colour), and every byte has one printable glyph.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/screen/cp437.h"
#include "platform/screen/text_screen.h"

namespace tovrin {
namespace {

// Counts what the screen reports and checks each run of cells as it is written.
class CheckedEvents : public ScreenEvents {
 public:
  explicit CheckedEvents(const TextScreen& screen) : screen_(screen) {}

  void Cells(int row, int column, std::string_view bytes) override {
    if (row < 1 || row > TextScreen::kRows || column < 1 || bytes.empty()) std::abort();
    if (column + static_cast<int>(bytes.size()) - 1 > TextScreen::kColumns) std::abort();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const TextScreen::Cell& cell = screen_.At(row, column + static_cast<int>(i));
      if (cell.byte != static_cast<unsigned char>(bytes[i])) std::abort();
      if (cell.colour != screen_.Colour()) std::abort();
    }
    written += bytes;
  }
  void LineEnd(bool) override { ++lineEnds; }

  std::string written;
  int lineEnds = 0;

 private:
  const TextScreen& screen_;
};

// One code point of UTF-8, not a control character (C0, DEL or C1).
bool OnePrintableCodePoint(std::string_view glyph) {
  if (glyph.empty()) return false;
  const auto lead = static_cast<unsigned char>(glyph[0]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
  if ((lead >> 3) == 31 || (lead >> 6) == 2) return false;
  if (glyph.size() != length) return false;
  std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(glyph[i]);
    if ((next >> 6) != 2) return false;
    point = (point << 6) | (next & 0x3F);
  }
  return point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0);
}

void CheckCursor(const TextScreen& screen) {
  if (screen.CursorRow() < 1 || screen.CursorRow() > TextScreen::kRows) std::abort();
  if (screen.CursorColumn() < 1 || screen.CursorColumn() > TextScreen::kColumns) std::abort();
  if (screen.Colour() < 0 || screen.Colour() > 15) std::abort();
}

void CheckRows(const TextScreen& screen) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (screen.Row(row).size() > static_cast<std::size_t>(TextScreen::kColumns)) std::abort();
  }
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  static const bool glyphsChecked = [] {
    for (int byte = 0; byte < 256; ++byte) {
      if (!OnePrintableCodePoint(Cp437Glyph(static_cast<unsigned char>(byte)))) std::abort();
    }
    return true;
  }();
  (void)glyphsChecked;

  FuzzedDataProvider in(bytes, size);
  TextScreen screen;
  CheckedEvents events(screen);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        screen.SetTextColour(in.ConsumeIntegral<int>());
        break;
      case 1:
        screen.ClearScreen();
        break;
      case 2: {
        const std::string text = in.ConsumeRandomLengthString(300);
        const int rowBefore = screen.CursorRow();
        const int columnBefore = screen.CursorColumn();
        events.written.clear();
        events.lineEnds = 0;
        screen.PrintText(text, &events);
        if (events.written != text) std::abort();  // every byte one cell, in order
        // The cursor moved on by exactly the cells written, plus a move to the next row for a
        // text that fits a row but not the rest of this one.
        const bool movedDown = columnBefore != 1 && text.size() <= 80 &&
                               text.size() > static_cast<std::size_t>(81 - columnBefore);
        const std::size_t from = movedDown ? 0 : static_cast<std::size_t>(columnBefore - 1);
        const std::size_t cells = from + text.size();
        if (screen.CursorColumn() != static_cast<int>(cells % 80) + 1) std::abort();
        const int rows = static_cast<int>(cells / 80) + (movedDown ? 1 : 0);
        if (events.lineEnds != rows) std::abort();
        if (std::min(rowBefore + rows, TextScreen::kRows) != screen.CursorRow()) std::abort();
        break;
      }
      case 3:
        screen.NewLine(&events);
        break;
    }
    CheckCursor(screen);
  }
  CheckRows(screen);
  return 0;
}
