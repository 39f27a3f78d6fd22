#include "platform/screen/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

// Records what the screen tells a device, as "cells R,C <bytes>" and "end" / "end scrolled".
class EventLog : public ScreenEvents {
 public:
  void Cells(int row, int column, std::string_view bytes) override {
    events.push_back("cells " + std::to_string(row) + "," + std::to_string(column) + " " +
                     std::string(bytes));
  }
  void LineEnd(bool scrolled) override { events.push_back(scrolled ? "end scrolled" : "end"); }

  std::vector<std::string> events;
};

// Where a text lands after a prefix has put the cursor somewhere on row 1.
struct PlacementCase {
  const char* name;
  std::size_t prefixLength;
  std::size_t textLength;
  int firstRow, firstColumn;  // the cell of the text's first byte
  int cursorRow, cursorColumn;
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, TextStartsWhereTheWrapRulesSay) {
  const PlacementCase& c = GetParam();
  TextScreen screen;
  screen.PrintText(std::string(c.prefixLength, 'p'));
  screen.PrintText(std::string(c.textLength, 't'));

  EXPECT_EQ(screen.At(c.firstRow, c.firstColumn).byte, 't');
  if (c.firstColumn > 1) {
    EXPECT_NE(screen.At(c.firstRow, c.firstColumn - 1).byte, 't');
  }
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
  // Every byte of both texts is on the screen, none lost and none doubled.
  std::string all;
  for (int row = 1; row <= 4; ++row) all += screen.Row(row);
  EXPECT_EQ(all, std::string(c.prefixLength, 'p') + std::string(c.textLength, 't'));
}

INSTANTIATE_TEST_SUITE_P(
    WrapRules, PlacementTest,
    testing::Values(
        // A text that fits in a row but not in what is left of it goes to the next row.
        PlacementCase{"KroppingThenSixty", 24, 60, 2, 1, 2, 61},
        PlacementCase{"OneTooLongForTheRest", 10, 71, 2, 1, 2, 72},
        PlacementCase{"FullRowAfterOneCell", 1, 80, 2, 1, 3, 1},
        // A text that just fits stays, and the cursor wraps after the last column.
        PlacementCase{"EndsInTheLastColumn", 24, 56, 1, 25, 2, 1},
        PlacementCase{"FullRowFromColumnOne", 0, 80, 1, 1, 2, 1},
        // A text longer than a row starts at the cursor and wraps.
        PlacementCase{"LongerThanARow", 10, 81, 1, 11, 2, 12},
        PlacementCase{"TwoHundredFromColumnEleven", 10, 200, 1, 11, 3, 51},
        PlacementCase{"TwoHundredFromColumnOne", 0, 200, 1, 1, 3, 41}),
    [](const testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

TEST(TextScreenTest, TextEndingInTheLastColumnThenNewLineLeavesAnEmptyRow) {
  TextScreen screen;
  screen.PrintText("Kropping *.MSG files in ");
  screen.PrintText(std::string(56, 'd'));
  screen.NewLine();
  screen.PrintText("next");

  EXPECT_EQ(screen.Row(1), "Kropping *.MSG files in " + std::string(56, 'd'));
  EXPECT_EQ(screen.Row(2), "");
  EXPECT_EQ(screen.Row(3), "next");
}

TEST(TextScreenTest, TwoHundredCharactersFillTwoRowsAndPartOfAThird) {
  TextScreen screen;
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('a' + i % 26));
  screen.PrintText(text);

  EXPECT_EQ(screen.Row(1), text.substr(0, 80));
  EXPECT_EQ(screen.Row(2), text.substr(80, 80));
  EXPECT_EQ(screen.Row(3), text.substr(160));
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 41);
}

TEST(TextScreenTest, TellsItsEventsInOrder) {
  TextScreen screen;
  EventLog log;
  screen.PrintText("Kropping *.MSG files in ", &log);
  screen.PrintText(std::string(60, 'x'), &log);
  screen.NewLine(&log);
  screen.PrintText(std::string(10, 'p'), &log);
  screen.PrintText(std::string(150, 'q'), &log);

  EXPECT_EQ(log.events,
            (std::vector<std::string>{"cells 1,1 Kropping *.MSG files in ", "end",
                                      "cells 2,1 " + std::string(60, 'x'), "end",
                                      "cells 3,1 pppppppppp", "cells 3,11 " + std::string(70, 'q'),
                                      "end", "cells 4,1 " + std::string(80, 'q'), "end"}));
  // The last byte took the last column of row 4: the cursor already stands on row 5.
  log.events.clear();
  screen.NewLine(&log);
  EXPECT_EQ(log.events, std::vector<std::string>{"end"});
  EXPECT_EQ(screen.CursorRow(), 6);
}

TEST(TextScreenTest, NewLineOnTheBottomRowScrollsInABlankRowOfTheCurrentColour) {
  TextScreen screen;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    screen.PrintText("row " + std::to_string(row));
    if (row < TextScreen::kRows) screen.NewLine();
  }
  screen.SetTextColour(12);
  EventLog log;
  screen.NewLine(&log);

  EXPECT_EQ(log.events, std::vector<std::string>{"end scrolled"});
  EXPECT_EQ(screen.Row(1), "row 2");
  EXPECT_EQ(screen.Row(24), "row 25");
  EXPECT_EQ(screen.Row(25), "");
  EXPECT_EQ(screen.At(25, 1).colour, 12);
  EXPECT_EQ(screen.At(25, 80).colour, 12);
  EXPECT_EQ(screen.At(24, 1).colour, 7);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(TextScreenTest, WrappingOnTheBottomRowScrolls) {
  TextScreen screen;
  for (int row = 1; row < TextScreen::kRows; ++row) screen.NewLine();
  screen.PrintText("top");  // scrolled away below
  screen.NewLine();
  screen.PrintText(std::string(85, 'w'));

  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(23), "top");
  EXPECT_EQ(screen.Row(24), std::string(80, 'w'));
  EXPECT_EQ(screen.Row(25), "wwwww");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 6);
}

TEST(TextScreenTest, LongestReportedLineIsShownWholeAndScrollsThrough) {
  // A report of a line of the longest length is far taller than the screen: its tail stays.
  TextScreen screen;
  std::string text;
  for (std::size_t i = 0; i < 32750; ++i) text.push_back(static_cast<char>('A' + i % 23));
  EventLog log;
  screen.PrintText(text, &log);

  std::size_t shown = 0;
  int ends = 0;
  for (const std::string& event : log.events) {
    if (event.rfind("cells ", 0) == 0) shown += event.size() - event.find(' ', 6) - 1;
    if (event.rfind("end", 0) == 0) ++ends;
  }
  EXPECT_EQ(shown, text.size());
  EXPECT_EQ(ends, 32750 / 80);
  // 409 full rows and 30 bytes: the last full rows sit above the tail on row 25.
  EXPECT_EQ(screen.Row(25), text.substr(409 * 80));
  EXPECT_EQ(screen.Row(24), text.substr(408 * 80, 80));
  EXPECT_EQ(screen.Row(1), text.substr(385 * 80, 80));
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 31);
}

TEST(TextScreenTest, CellsKeepTheColourTheyWereWrittenIn) {
  TextScreen screen;
  EXPECT_EQ(screen.Colour(), 7);
  screen.PrintText("a");
  screen.SetTextColour(14);
  screen.PrintText("b");
  screen.SetTextColour(0x1A);  // only the low four bits count
  screen.PrintText("c");

  EXPECT_EQ(screen.At(1, 1).colour, 7);
  EXPECT_EQ(screen.At(1, 2).colour, 14);
  EXPECT_EQ(screen.At(1, 3).colour, 10);
  EXPECT_EQ(screen.Colour(), 10);
  EXPECT_EQ(screen.At(1, 4).colour, 7);  // untouched cells are as the screen started
}

TEST(TextScreenTest, ClearScreenBlanksInTheCurrentColourAndHomes) {
  TextScreen screen;
  for (int i = 0; i < 30; ++i) screen.NewLine();  // scrolled, so the rows have moved round
  screen.PrintText("old text");
  screen.SetTextColour(3);
  screen.ClearScreen();

  for (int row = 1; row <= TextScreen::kRows; ++row) {
    EXPECT_EQ(screen.Row(row), "") << row;
    EXPECT_EQ(screen.At(row, 1).colour, 3) << row;
    EXPECT_EQ(screen.At(row, 80).colour, 3) << row;
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  screen.PrintText("new");
  EXPECT_EQ(screen.Row(1), "new");
}

TEST(TextScreenTest, ControlBytesAreCellsNotActions) {
  TextScreen screen;
  const std::string text("a\nb\rc\x1b\t\0d", 9);
  screen.PrintText(text);

  EXPECT_EQ(screen.Row(1), text);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 10);
}

TEST(TextScreenTest, EmptyTextChangesNothing) {
  TextScreen screen;
  screen.PrintText(std::string(79, 'x'));
  EventLog log;
  screen.PrintText("", &log);

  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 80);
}

}  // namespace
}  // namespace tovrin
