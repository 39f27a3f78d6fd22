#pragma once

#include <string>
#include <string_view>

namespace tovrin {

// The UTF-8 of the glyph the PC shows for byte in code page 437: 0 as a blank, 1 to 31 and 127
// as the PC's symbols (a tab as ○, a line feed as ◙, an escape as ←), 32 to 126 as ASCII and
// 128 to 255 as the code page's letters, box drawing and symbols. Never a control character.
std::string_view Cp437Glyph(unsigned char byte);

// Appends the glyph of every byte of bytes to out, in order: a text shown byte by byte, so that
// no byte of it acts on what shows it.
void AppendCp437Glyphs(std::string& out, std::string_view bytes);

}  // namespace tovrin
