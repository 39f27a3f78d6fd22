#pragma once

#include <cstdint>
#include <string>

namespace tovrin {

// A text of the program: a byte string, one byte per character, compared byte for byte.
using Text = std::string;

// The longest line a list file may hold.
inline constexpr std::size_t kMaxLineLength = 32750;

}  // namespace tovrin
