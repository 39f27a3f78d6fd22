/*
 * Feeds DecodeDosAttrib both forms of the attribute value, hex text and a binary record, through
 * one parameterized test. Record builds the binary values, also cut short or lengthened, and each
 * table mixes values that must decode with values that must be refused.
 */
#include "platform/dos_attributes.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

// The binary form: empty text, version at offset 2, valid flags at 8, attribute at 12.
std::string Record(std::uint16_t version, std::uint32_t flags, std::uint32_t attribute,
                   std::size_t size = 16) {
  // At least 16 bytes while the fields are written, so that put stays inside the string; the
  // resize at the end then cuts or pads. A size of 15 loses the attribute's last byte, 12 the
  // whole attribute.
  std::string value(std::max<std::size_t>(size, 16), '\0');
  auto put = [&value](std::size_t offset, std::uint32_t word, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Low byte first: version 0x0103 is stored as 03 01.
      value[offset + static_cast<std::size_t>(i)] = static_cast<char>((word >> (8 * i)) & 0xFF);
    }
  };
  put(2, version, 2);
  put(8, flags, 4);
  put(12, attribute, 4);
  value.resize(size);
  return value;
}

// No bits means that the value must be refused, which differs from bits of 0, a valid result.
struct AttribCase {
  const char* what;
  std::string value;
  std::optional<std::uint32_t> bits;
};

class DecodeDosAttribTest : public ::testing::TestWithParam<AttribCase> {};

TEST_P(DecodeDosAttribTest, Decodes) {
  const AttribCase& c = GetParam();
  const std::optional<DosAttributes> got = DecodeDosAttrib(c.value);
  // Fatal on a mismatch, so c.bits holds a value wherever it is dereferenced below.
  ASSERT_EQ(got.has_value(), c.bits.has_value()) << c.what;
  if (got) {
    EXPECT_EQ(got->bits, *c.bits) << c.what;
  }
}

// The row with a NUL gives its length, 11, because a string made from the bare literal would end
// at the NUL and leave the garbage untested. 0xffffffff fills 32 bits; one more is refused, not
// wrapped to 0.
INSTANTIATE_TEST_SUITE_P(
    HexText, DecodeDosAttribTest,
    ::testing::Values(
        AttribCase{"hidden archive", "0x22", 0x22}, AttribCase{"upper-case X", "0X4", 0x04},
        AttribCase{"upper-case digits", "0x2A", 0x2A}, AttribCase{"zero", "0x0", 0x00},
        AttribCase{"NUL ends the text", std::string("0x1\0garbage", 11), 0x01},
        AttribCase{"the widest value", "0xffffffff", 0xFFFFFFFFu},
        AttribCase{"no prefix", "22", std::nullopt}, AttribCase{"prefix alone", "0x", std::nullopt},
        AttribCase{"not hex", "0x2g", std::nullopt},
        AttribCase{"blank inside", "0x 2", std::nullopt},
        AttribCase{"trailing blank", "0x2 ", std::nullopt},
        AttribCase{"sign", "0x-1", std::nullopt},
        AttribCase{"too wide", "0x100000000", std::nullopt},
        AttribCase{"empty value", "", std::nullopt}));

// Bit 0 of the flags decides: 0xFF passes, while 0xFE and 2 are refused. Version 0x0103 has 3 as
// its low byte, so it would pass as version 3 if only one byte were read.
INSTANTIATE_TEST_SUITE_P(
    BinaryRecord, DecodeDosAttribTest,
    ::testing::Values(AttribCase{"v3 valid", Record(3, 1, 0x04), 0x04},
                      AttribCase{"v4 valid", Record(4, 1, 0x22), 0x22},
                      AttribCase{"v5 valid", Record(5, 0xFF, 0x01), 0x01},
                      AttribCase{"v5 longer record", Record(5, 1, 0x02, 40), 0x02},
                      AttribCase{"v3 flag clear", Record(3, 0, 0x04), std::nullopt},
                      AttribCase{"v4 other flags only", Record(4, 0xFE, 0x04), std::nullopt},
                      AttribCase{"v5 flag clear", Record(5, 2, 0x02), std::nullopt},
                      AttribCase{"v1", Record(1, 1, 0x04), std::nullopt},
                      AttribCase{"v2", Record(2, 1, 0x04), std::nullopt},
                      AttribCase{"v6", Record(6, 1, 0x04), std::nullopt},
                      AttribCase{"version high byte", Record(0x0103, 1, 0x04), std::nullopt},
                      AttribCase{"one byte short", Record(3, 1, 0x04, 15), std::nullopt},
                      AttribCase{"flags but no attribute", Record(4, 1, 0x04, 12), std::nullopt},
                      AttribCase{"no version", std::string("\0\3", 2), std::nullopt},
                      AttribCase{"a NUL alone", std::string("\0", 1), std::nullopt}));

}  // namespace
}  // namespace tovrin
