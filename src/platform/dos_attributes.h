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

// Decodes the value of the user.DOSATTRIB extended attribute as file servers write it: a hex
// text ("0x22"), or an empty text followed by a versioned binary record. Gives nothing for a
// value that is none of these (then the file has no DOS attributes).
std::optional<DosAttributes> DecodeDosAttrib(std::string_view value);

}  // namespace tovrin
