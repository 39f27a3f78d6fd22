#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace tovrin {

// Cuts text into words separated by delimiter and appends word k to element k of words (from
// 1, so words[k - 1]), up to maxWords words; count becomes the number stored. A character
// separates only when, as a text of one character, it equals delimiter whole. Elements are not
// emptied first; the caller supplies at least maxWords elements.
void SplitWords(const Text& text, std::vector<Text>& words, const std::int16_t& maxWords,
                std::int16_t& count, const Text& delimiter);

}  // namespace tovrin
