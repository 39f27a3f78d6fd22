#include "platform/dos_attributes.h"

#include <cstddef>

namespace tovrin {
namespace {

std::uint32_t LittleEndian(std::string_view bytes, std::size_t offset, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x22": the attribute in hexadecimal, as file servers write it.
std::optional<DosAttributes> DecodeHexText(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : text.substr(2)) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return DosAttributes{static_cast<std::uint32_t>(value)};
}

// The binary record after an empty text: version at offset 2, then for versions 3 to 5 the
// valid flags at offset 8 and the attribute at offset 12.
std::optional<DosAttributes> DecodeRecord(std::string_view value) {
  constexpr std::size_t kVersionOffset = 2;
  constexpr std::size_t kFlagsOffset = 8;
  constexpr std::size_t kAttributeOffset = 12;
  constexpr std::uint32_t kAttributeValid = 0x1;
  if (value.size() < kVersionOffset + 2) return std::nullopt;
  const std::uint32_t version = LittleEndian(value, kVersionOffset, 2);
  if (version < 3 || version > 5) return std::nullopt;
  if (value.size() < kAttributeOffset + 4) return std::nullopt;
  if ((LittleEndian(value, kFlagsOffset, 4) & kAttributeValid) == 0) return std::nullopt;
  return DosAttributes{LittleEndian(value, kAttributeOffset, 4)};
}

}  // namespace

std::optional<DosAttributes> DecodeDosAttrib(std::string_view value) {
  const std::size_t nul = value.find('\0');
  const std::string_view text = value.substr(0, nul);
  if (!text.empty()) return DecodeHexText(text);
  if (nul == std::string_view::npos) return std::nullopt;  // an empty value
  return DecodeRecord(value);
}

}  // namespace tovrin
