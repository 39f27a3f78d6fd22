/*
 * Gathers glyphs in held_ until NewLine, Flush or Close writes them to the stream; a Flush in the
 * middle of a line sends the part so far.
 */
#include "platform/screen/plain_console.h"

#include "platform/screen/cp437.h"

namespace tovrin {

void PlainConsole::PrintText(const Text& text) {
  for (const char c : text) held_ += Cp437Glyph(static_cast<unsigned char>(c));
}

void PlainConsole::NewLine() {
  held_ += '\n';
  Flush();
}

void PlainConsole::Flush() {
  if (!held_.empty()) {
    if (std::fwrite(held_.data(), 1, held_.size(), out_) != held_.size()) writeFailed_ = true;
    held_.clear();
  }
  if (std::fflush(out_) != 0 || std::ferror(out_) != 0) writeFailed_ = true;
}

}  // namespace tovrin
