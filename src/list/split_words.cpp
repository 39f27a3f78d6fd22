/*
 * Works in one pass over the characters; inWord tells whether a character continues the current
 * word or starts another.
 */
#include "list/split_words.h"

namespace tovrin {

void SplitWords(const Text& text, std::vector<Text>& words, const std::int16_t& maxWords,
                std::int16_t& count, const Text& delimiter) {
  count = 0;
  bool inWord = false;
  const std::size_t length = text.size();
  for (std::size_t position = 0; position < length; ++position) {
    const char character = text[position];
    if (delimiter.size() == 1 && character == delimiter[0]) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      // One word too many ends the scan: with maxWords 1, "A B" stores "A" and leaves count at 1.
      if (count == maxWords) return;
      count = static_cast<std::int16_t>(count + 1);
      inWord = true;
    }
    words[static_cast<std::size_t>(count - 1)] += character;
  }
}

}  // namespace tovrin
