#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tovrin {
namespace {

// Decodes s as exactly one UTF-8 code point in its shortest form; -1 when it is not one.
long SingleCodePoint(std::string_view s) {
  if (s.empty()) return -1;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  long point = 0;
  if (lead < 0x80) {
    length = 1, point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07;
  } else {
    return -1;
  }
  if (s.size() != length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[i]);
    if ((next & 0xC0) != 0x80) return -1;
    point = point << 6 | (next & 0x3F);
  }
  static constexpr long kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return -1;
  }
  return point;
}

TEST(Cp437Test, GlyphsThatMatter) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  };
  const Case cases[] = {
      {0, " "},   {1, "☺"},   {7, "•"},   {9, "○"},     {10, "◙"},  {13, "♪"},       {27, "←"},
      {31, "▼"},  {32, " "},  {'A', "A"}, {'\\', "\\"}, {126, "~"}, {127, "⌂"},      {128, "Ç"},
      {155, "¢"}, {176, "░"}, {205, "═"}, {224, "α"},   {254, "■"}, {255, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
}

TEST(Cp437Test, EveryByteIsOnePrintableCodePointAndNoTwoShareOne) {
  std::set<long> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    const long point = SingleCodePoint(glyph);
    ASSERT_GE(point, 0) << "byte " << byte;
    // No C0 or C1 control and no DEL: nothing the terminal would act on.
    EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point < 0xA0)) << "byte " << byte;
    // Only 0 and the blank share a glyph.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(point).second) << "byte " << byte;
    }
  }
  EXPECT_EQ(seen.size(), 256u - 1);
}

}  // namespace
}  // namespace tovrin
