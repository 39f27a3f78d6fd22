/*
 * Checks DecodeDosAttrib against byte strings in its two accepted forms, a hex text and a
 * versioned binary record, and against malformed variants of both. The small builders compose:
 * Word makes the numbers, the Info functions make a version's body, Record puts the text and
 * header before it, and Shorter cuts the end off. Each table row pairs such a value with the
 * expected bits, or with nothing when decoding must be refused, and a single test body serves both
 * tables.
 */
#include "platform/dos/dos_attributes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

namespace tovrin {
namespace {

// Writes the low bytes of value, least significant first: Word(0x0103, 2) gives 03 01. At most 4
// bytes may be asked for, since shifting a 32-bit value by 32 or more is undefined.
std::string Word(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

// The info of each version, as the file server lays it out (all numbers little-endian).
std::string Info1(std::uint32_t attribute) { return Word(attribute, 4) + std::string(36, '\0'); }
// The fixed part is 4 + 4 + 44 = 52 bytes. The caller supplies the name's terminator and padding
// itself, so that rows can leave them out.
std::string Info2(std::uint32_t attribute, const std::string& nameAndPadding) {
  return Word(0, 4) + Word(attribute, 4) + std::string(44, '\0') + nameAndPadding;
}
// The flags and the attribute are set separately, so that a row can clear the flags and still
// expect the attribute to be decoded.
std::string Info3(std::uint32_t valid, std::uint32_t attribute) {
  return Word(valid, 4) + Word(attribute, 4) + std::string(36, '\0');
}
std::string Info4(std::uint32_t valid, std::uint32_t attribute) {
  return Word(valid, 4) + Word(attribute, 4) + std::string(16, '\0');
}
// With the 8 bytes Record puts before it when the text is empty, this makes a value of 24 bytes.
// Cutting 10 leaves 14: the header, the flags and only half of the attribute.
std::string Info5(std::uint32_t valid, std::uint32_t attribute) {
  return Word(valid, 4) + Word(attribute, 4) + std::string(8, '\0');
}

// A whole value: the text and its NUL, the version aligned to 2, the selector (the version
// again unless given), then the info aligned to 4.
std::string Record(std::uint16_t version, const std::string& info, const std::string& text = "",
                   int selector = -1) {
  // The padding depends on the text's length. An empty text gives 1 byte with its NUL, padded to
  // 2, then version and selector up to 6, then padding to 8. For "0x20" the steps are 5, 6, 10 and
  // 12.
  std::string value = text + '\0';
  if (value.size() % 2 != 0) value.push_back('\0');
  value += Word(version, 2);
  // The default of -1 lies outside the range of a 16-bit version, so a row may pass any real
  // selector, including 0.
  value += Word(selector < 0 ? version : static_cast<std::uint32_t>(selector), 2);
  while (value.size() % 4 != 0) value.push_back('\0');
  return value + info;
}

// The value must hold at least as many bytes as are cut, or the unsigned subtraction wraps round
// to a huge size.
std::string Shorter(std::string value, std::size_t by = 1) {
  value.resize(value.size() - by);
  return value;
}

// The 73 bytes Samba 4.17's encoder writes for the name FILE.MSG with hidden and archive set:
// the hex text, a version-2 record, and the name with its NUL and no padding after it.
std::string SambaFileMsg() {
  const char* hex =
      "3078323200000200020000000000000022000000000000000700000000000000001000000000000037802ba1e5"
      "93dd0137802ba1e593dd0137802ba1e593dd0146494c452e4d534700";
  std::string value;
  // Takes two digits for each byte. Testing p[0] first keeps p[1] from being read beyond the
  // terminator.
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    value.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return value;
}

struct AttribCase {
  const char* what;
  std::string value;
  std::optional<std::uint32_t> bits;  // nothing: cannot be decoded
};

void PrintTo(const AttribCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest allows only letters, digits and underscores in a parameter name, so other characters
// are dropped and the next letter is raised: "v2 with a name" becomes V2WithAName. Two
// descriptions in one table must not differ in punctuation or such capitals alone, because names
// must be unique.
std::string CaseName(const ::testing::TestParamInfo<AttribCase>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    // The cast matters: the character functions are undefined for a negative char.
    if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
      upper = true;
      continue;
    }
    name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c);
    upper = false;
  }
  return name;
}

class DecodeDosAttribTest : public ::testing::TestWithParam<AttribCase> {};

TEST_P(DecodeDosAttribTest, Decodes) {
  const AttribCase& c = GetParam();
  const std::optional<DosAttributes> got = DecodeDosAttrib(c.value);
  // Fatal on purpose, so that c.bits is known to hold a value when it is read below.
  ASSERT_EQ(got.has_value(), c.bits.has_value());
  if (got) {
    EXPECT_EQ(got->bits, *c.bits);
  }
}

// The prefix must be a lower-case 0x, the digits may be of either case, and the number must fit 32
// bits. One NUL may end the text, but bytes after it must form a record. Rows with a NUL inside
// give their length, 3 + 1 + 7 = 11 for the last one, as a plain literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    HexText, DecodeDosAttribTest,
    ::testing::Values(
        AttribCase{"hidden archive", "0x22", 0x22}, AttribCase{"upper-case digits", "0x2A", 0x2A},
        AttribCase{"zero", "0x0", 0x00}, AttribCase{"leading zeros", "0x00000022", 0x22},
        AttribCase{"ended by its NUL", std::string("0x1\0", 4), 0x01},
        AttribCase{"the widest value", "0xffffffff", 0xFFFFFFFFu},
        AttribCase{"upper-case X", "0X4", std::nullopt},
        AttribCase{"no prefix", "22", std::nullopt}, AttribCase{"prefix alone", "0x", std::nullopt},
        AttribCase{"not hex", "0x2g", std::nullopt},
        AttribCase{"blank inside", "0x 2", std::nullopt},
        AttribCase{"trailing blank", "0x2 ", std::nullopt},
        AttribCase{"leading blank", " 0x2", std::nullopt}, AttribCase{"sign", "0x-1", std::nullopt},
        AttribCase{"too wide", "0x100000000", std::nullopt},
        AttribCase{"a word", "junk", std::nullopt}, AttribCase{"empty value", "", std::nullopt},
        AttribCase{"a NUL alone", std::string("\0", 1), std::nullopt},
        AttribCase{"bytes after the NUL that are no record", std::string("0x1\0garbage", 11),
                   std::nullopt}),
    CaseName);

// The attribute counts whether or not the flags are set, and the record wins over the hex text
// before it. Bytes after a complete version 5 record are accepted, while a record even one byte
// short is refused. Version 0x0103 has the low byte 3, so a decoder looking at that byte alone
// would wrongly take it for version 3.
INSTANTIATE_TEST_SUITE_P(
    BinaryRecord, DecodeDosAttribTest,
    ::testing::Values(
        AttribCase{"v1", Record(1, Info1(0x02)), 0x02},
        AttribCase{"v2 with a name", Record(2, Info2(0x04, std::string("ab\0\0", 4))), 0x04},
        AttribCase{"v2 name filling the value", Record(2, Info2(0x06, "abcd")), 0x06},
        AttribCase{"v2 UTF-8 name", Record(2, Info2(0x02, std::string("\xc3\xa9\0\0", 4))), 0x02},
        AttribCase{"v2 as the file server writes it for FILE.MSG, hidden and archive",
                   SambaFileMsg(), 0x22},
        AttribCase{"v2 one-letter name unpadded", Record(2, Info2(0x20, std::string("a\0", 2))),
                   0x20},
        AttribCase{"v3 valid", Record(3, Info3(1, 0x04)), 0x04},
        AttribCase{"v3 flag clear", Record(3, Info3(0, 0x04)), 0x04},
        AttribCase{"v4 valid", Record(4, Info4(0x11, 0x22)), 0x22},
        AttribCase{"v4 other flags only", Record(4, Info4(0xFE, 0x04)), 0x04},
        AttribCase{"v5 valid", Record(5, Info5(0xFF, 0x01)), 0x01},
        AttribCase{"v5 flag clear", Record(5, Info5(0, 0x02)), 0x02},
        AttribCase{"v5 followed by more bytes", Record(5, Info5(1, 0x02)) + "more", 0x02},
        AttribCase{"v3 after its hex text, the record wins", Record(3, Info3(1, 0x06), "0x20"),
                   0x06},
        AttribCase{"v4 after another text", Record(4, Info4(1, 0x02), "text"), 0x02},
        AttribCase{"v1 one byte short", Shorter(Record(1, Info1(0x02))), std::nullopt},
        AttribCase{"v2 without its name", Record(2, Info2(0x04, "")), std::nullopt},
        AttribCase{"v2 name not padded", Record(2, Info2(0x04, std::string("ab\0", 3))), 0x04},
        AttribCase{"v2 name not UTF-8", Record(2, Info2(0x04, std::string("\xff\0\0\0", 4))),
                   std::nullopt},
        AttribCase{"v3 one byte short", Shorter(Record(3, Info3(1, 0x04))), std::nullopt},
        AttribCase{"v4 one byte short", Shorter(Record(4, Info4(1, 0x04))), std::nullopt},
        AttribCase{"v5 one byte short", Shorter(Record(5, Info5(1, 0x04))), std::nullopt},
        AttribCase{"v5 cut inside the attribute", Shorter(Record(5, Info5(1, 0x04)), 10),
                   std::nullopt},
        AttribCase{"selector differs from version", Record(4, Info4(1, 0x02), "", 5), std::nullopt},
        AttribCase{"v0", Record(0, Info5(1, 0x04)), std::nullopt},
        AttribCase{"v6", Record(6, Info5(1, 0x04)), std::nullopt},
        AttribCase{"the hex text's number as a record", Record(0xFFFF, Info5(1, 0x04)),
                   std::nullopt},
        AttribCase{"version high byte", Record(0x0103, Info3(1, 0x04)), std::nullopt},
        AttribCase{"version without selector", std::string("\0\0\4\0", 4), std::nullopt},
        AttribCase{"half a version", std::string("\0\0\4", 3), std::nullopt}),
    CaseName);

}  // namespace
}  // namespace tovrin
