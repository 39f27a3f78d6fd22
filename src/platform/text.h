#pragma once

#include <cstdint>
#include <string>

namespace tovrin {

// A text of the program: a byte string, one byte per character, compared byte for byte.
using Text = std::string;

// The longest line a list file may hold.
inline constexpr std::size_t kMaxLineLength = 32750;

// The ASCII letters in the other case; every other byte as it is. DOS names fold only these.
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline Text LowerAscii(Text text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

}  // namespace tovrin
