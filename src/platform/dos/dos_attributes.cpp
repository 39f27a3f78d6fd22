#include "platform/dos/dos_attributes.h"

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

std::size_t AlignedTo(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x22": the attribute in hexadecimal, the older form file servers still read.
std::optional<DosAttributes> DecodeHexText(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text.substr(2)) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return DosAttributes{static_cast<std::uint32_t>(value)};
}

// True when bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The size of the fixed part of each version's info, and where in it the attribute lies.
// Version 1: attribute, EA size, size, allocation size, creation and change times. Version 2
// (an old form): flags, then the fields of version 1, a write time and a NUL-ended UTF-8 name.
// Version 3: valid flags, then the fields of version 1. Version 4: valid flags, attribute,
// inode and creation times. Version 5: valid flags, attribute, creation time.
struct InfoLayout {
  std::size_t fixedSize;
  std::size_t attributeOffset;
  bool endsInName;
};

std::optional<InfoLayout> LayoutOf(std::uint32_t version) {
  switch (version) {
    case 1:
      return InfoLayout{40, 0, false};
    case 2:
      return InfoLayout{52, 4, true};
    case 3:
      return InfoLayout{44, 4, false};
    case 4:
      return InfoLayout{24, 4, false};
    case 5:
      return InfoLayout{16, 4, false};
    default:
      return std::nullopt;  // 0xFFFF, the hex text's own number, is never written as a record
  }
}

// The record after the text, from offset: the version (aligned to 2), the same number again
// as the selector of the info that follows, then the info, aligned to 4.
std::optional<DosAttributes> DecodeRecord(std::string_view value, std::size_t offset) {
  const std::size_t versionAt = AlignedTo(offset, 2);
  if (value.size() < versionAt + 4) return std::nullopt;
  const std::uint32_t version = LittleEndian(value, versionAt, 2);
  if (LittleEndian(value, versionAt + 2, 2) != version) return std::nullopt;
  const std::optional<InfoLayout> layout = LayoutOf(version);
  if (!layout) return std::nullopt;
  const std::size_t infoAt = AlignedTo(versionAt + 4, 4);
  if (value.size() < infoAt + layout->fixedSize) return std::nullopt;
  if (layout->endsInName) {
    const std::size_t nameAt = infoAt + layout->fixedSize;
    if (value.size() == nameAt) return std::nullopt;  // not even the name's NUL
    const std::string_view rest = value.substr(nameAt);
    const std::size_t nul = rest.find('\0');
    const std::string_view name = rest.substr(0, nul);
    // The file server writes the name and its NUL with no padding after them, and reads it
    // back padded or not.
    if (!IsUtf8(name)) return std::nullopt;
  }
  return DosAttributes{LittleEndian(value, infoAt + layout->attributeOffset, 4)};
}

}  // namespace

std::optional<DosAttributes> DecodeDosAttrib(std::string_view value) {
  if (value.empty()) return std::nullopt;
  const std::size_t nul = value.find('\0');
  const std::string_view text = value.substr(0, nul);
  const std::size_t after = nul == std::string_view::npos ? value.size() : nul + 1;
  if (after >= value.size()) return DecodeHexText(text);
  return DecodeRecord(value, after);
}

}  // namespace tovrin
