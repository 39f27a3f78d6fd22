#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrin {

// The DOS file attribute bits.
struct DosAttributes {
  static constexpr std::uint32_t kReadOnly = 0x01;
  static constexpr std::uint32_t kHidden = 0x02;
  static constexpr std::uint32_t kSystem = 0x04;
  static constexpr std::uint32_t kArchive = 0x20;

  std::uint32_t bits = 0;

  bool readOnly() const { return (bits & kReadOnly) != 0; }
  bool hidden() const { return (bits & kHidden) != 0; }
  bool system() const { return (bits & kSystem) != 0; }
};

// Decodes the value of the user.DOSATTRIB extended attribute as the file server that writes it
// reads it back: a text, NUL-ended, then a versioned binary record (versions 1 to 5) whose
// attribute is taken whatever its valid flags say; or, with nothing after it, the text alone,
// which must then be exactly "0x" and hex digits. Gives nothing for a value that cannot be
// decoded (another text, an unknown version, a record too short for its version): then the
// file cannot be classified.
std::optional<DosAttributes> DecodeDosAttrib(std::string_view value);

}  // namespace tovrin
