/*
 * Pairs short scripts of Console calls with the exact bytes a log must hold afterwards, so that
 * one table can serve hosts with different line ends. All() builds the table; each draw acts only
 * on the console it is handed, and the expected strings are UTF-8. WithLineEnd adapts an expected
 * string to a host, and Lines cuts bytes into lines for comparing them one at a time.
 */
#pragma once

// What the log writer must write for a set of drawings, on every host: each case's bytes are
// given with "\n" line ends, without priorities and with them (where empty lines are left out);
// a host's own line end stands in for "\n" (WithLineEnd).
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/console.h"

namespace tovrin::log_cases {

struct Case {
  std::string name;
  std::function<void(Console&)> draw;  // ends with the console closed, or leaves it open
  std::string written;                 // without priorities
  std::string withPriorities;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Case's namespace; a
// case is then shown by its name.
inline void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// bytes with every "\n" turned into lineEnd.
inline std::string WithLineEnd(const std::string& bytes, std::string_view lineEnd) {
  std::string out;
  for (const char c : bytes) {
    // Built into a new string, so a lineEnd that itself holds "\n" is not expanded again: "a\nb"
    // with "\r\n" gives "a\r\nb".
    if (c == '\n') {
      out += lineEnd;
    } else {
      out += c;
    }
  }
  return out;
}

// The lines of bytes, each with its line end.
inline std::vector<std::string> Lines(const std::string& bytes, std::string_view lineEnd) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // lineEnd must not be empty: find would match at begin each time and the loop would never
  // advance.
  for (std::size_t end = bytes.find(lineEnd); end != std::string::npos;
       end = bytes.find(lineEnd, begin)) {
    lines.push_back(bytes.substr(begin, end + lineEnd.size() - begin));
    begin = end + lineEnd.size();
  }
  // An unfinished last line is kept without a line end: "a\r\nb" gives "a\r\n" and "b". Empty
  // bytes give no lines.
  if (begin < bytes.size()) lines.push_back(bytes.substr(begin));
  return lines;
}

inline std::vector<Case> All() {
  const std::string k80(80, 'x');
  const std::string k60(60, 'y');
  const std::string path = "M:\\" + std::string(63, 'P');
  return {
      {"ColoursAndClearWriteNothing",
       [](Console& c) {
         c.SetTextColour(14);
         c.ClearScreen();
         c.PrintText("Hi");
         c.NewLine();
         c.SetTextColour(9);
         c.PrintText("\x01x");
         c.Close();
       },
       "Hi\n☺x\n", "<6>Hi\n<6>☺x\n"},
      {"ControlBytesAreGlyphs",
       [](Console& c) {
         // The length is given because the text starts with a zero byte, which would otherwise end
         // it at once. The "\n" inside a text is a glyph, not a line end.
         c.PrintText(std::string("\0\t\n\r\x1b\x7f\xb0\xff", 8));
         c.Close();
       },
       " ○◙♪←⌂░\u00A0\n", "<6> ○◙♪←⌂░\u00A0\n"},
      {"TextEndingInTheLastColumnThenNewLineEndsOneLine",
       [k80](Console& c) {
         c.PrintText(k80);
         c.NewLine();
         c.PrintText("z");
         c.Close();
       },
       k80 + "\nz\n", "<6>" + k80 + "\n<6>z\n"},
      {"TextThatWouldCrossTheEdgeStaysOnItsLine",
       [k60](Console& c) {
         // 24 characters and then 60 make 84, past the 80 of a row, yet no line end may appear
         // between them.
         c.PrintText("Kropping *.MSG files in ");
         c.PrintText(k60);
         c.NewLine();
         c.Close();
       },
       "Kropping *.MSG files in " + k60 + "\n", "<6>Kropping *.MSG files in " + k60 + "\n"},
      {"LongerThanARowIsWrittenWhole",
       [k80](Console& c) {
         c.PrintText(k80 + "ab");
         c.Close();
       },
       k80 + "ab\n", "<6>" + k80 + "ab\n"},
      {"EmptyLinesAreKeptButNotAsEntries",
       [](Console& c) {
         c.NewLine();
         c.PrintText("a");
         c.NewLine();
         c.NewLine();
         c.Close();
       },
       "\na\n\n", "<6>a\n"},
      {"TheErrorLineEndsAtCloseOnce",
       [](Console& c) {
         c.SetTextColour(7);
         c.NewLine();
         c.SetLinePriority(LinePriority::kError);
         c.PrintText("Error 200 TOVRIN_DRIVE_D is not an absolute path");
         c.Flush();
         c.Close();
         // The first Close ended the open line; this one must add nothing.
         c.Close();
       },
       "\nError 200 TOVRIN_DRIVE_D is not an absolute path\n",
       "<3>Error 200 TOVRIN_DRIVE_D is not an absolute path\n"},
      {"ALineThatEndedGetsNoSecondLineEnd",
       [](Console& c) {
         c.PrintText("Deletes message files in listed areas");
         c.NewLine();
         c.Close();
       },
       "Deletes message files in listed areas\n", "<6>Deletes message files in listed areas\n"},
      {"NothingDrawnWritesNothing", [](Console& c) { c.Close(); }, "", ""},
      {"EachLineIsWholeAndHasThePriorityInForceWhenItBegan",
       [k80, path](Console& c) {
         c.SetTextColour(14);
         c.ClearScreen();
         c.PrintText(k80);
         c.NewLine();
         c.NewLine();
         c.SetLinePriority(LinePriority::kWarning);
         c.PrintText("Kropping *.MSG files in ");
         // Set in mid-line, so the line keeps the <4> it began with. Warning is restored before
         // NewLine, and the 100 w's get <4> too.
         c.SetLinePriority(LinePriority::kError);
         c.PrintText(path);
         c.SetLinePriority(LinePriority::kWarning);
         c.NewLine();
         c.PrintText(std::string(100, 'w'));
         c.NewLine();
         c.SetLinePriority(LinePriority::kInfo);
         c.NewLine();
         c.SetLinePriority(LinePriority::kError);
         c.PrintText("Error 200 broken");
         c.Close();
         // Neither this text nor its line end may reach the log once it is closed.
         c.PrintText("after the close");
         c.NewLine();
         c.Close();
       },
       k80 + "\n\nKropping *.MSG files in " + path + "\n" + std::string(100, 'w') +
           "\n\nError 200 broken\n",
       "<6>" + k80 + "\n<4>Kropping *.MSG files in " + path + "\n<4>" + std::string(100, 'w') +
           "\n<3>Error 200 broken\n"},
      {"LinesOnlyALogKeepsEndTheLineUnderWayAndHaveTheirOwnPriority",
       [](Console& c) {
         c.SetLinePriority(LinePriority::kWarning);
         c.PrintText("M:\\GONE doesn't appear to be a valid directory.");
         c.NewLine();
         c.LogLine("  reason: no such folder", LinePriority::kWarning);
         // LogLine has already ended its own line, so this gives an empty one, which the form with
         // priorities omits.
         c.NewLine();
         c.SetLinePriority(LinePriority::kError);
         c.PrintText("Error 31");
         // "Error 31" is still open: it is ended first and keeps <3>, while this line takes its
         // own <6>. Its escape and "\n" become glyphs, so it stays one line.
         c.LogLine("tovrin: 1 line, \x1b[31m\n", LinePriority::kInfo);
         c.Close();
       },
       "M:\\GONE doesn't appear to be a valid directory.\n  reason: no such folder\n\n"
       "Error 31\ntovrin: 1 line, ←[31m◙\n",
       "<4>M:\\GONE doesn't appear to be a valid directory.\n<4>  reason: no such folder\n"
       "<3>Error 31\n<6>tovrin: 1 line, ←[31m◙\n"},
  };
}

}  // namespace tovrin::log_cases
