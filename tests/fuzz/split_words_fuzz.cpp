// SplitWords on arbitrary texts, delimiters and word limits, within the routine's
// preconditions (a limit of 0 or more, a list with that many elements): against a plain
// splitter, with words appended to what the elements held and no element beyond the count
// touched.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "list/split_words.h"

namespace tovrin {
namespace {

std::vector<Text> PlainWords(const Text& text, const Text& delimiter) {
  std::vector<Text> words;
  Text word;
  for (char c : text) {
    if (delimiter.size() == 1 && c == delimiter[0]) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);
  const auto maxWords = in.ConsumeIntegralInRange<std::int16_t>(0, 12);
  std::vector<Text> before(static_cast<std::size_t>(maxWords));
  for (Text& element : before) element = in.ConsumeRandomLengthString(4);
  const Text delimiter = in.ConsumeRandomLengthString(3);
  const Text text = in.ConsumeRemainingBytesAsString();

  std::vector<Text> words = before;
  std::int16_t count = -1;
  SplitWords(text, words, maxWords, count, delimiter);

  const std::vector<Text> plain = PlainWords(text, delimiter);
  const std::size_t stored = std::min(plain.size(), static_cast<std::size_t>(maxWords));
  if (count != static_cast<std::int16_t>(stored)) std::abort();
  if (words.size() != before.size()) std::abort();
  for (std::size_t k = 0; k < words.size(); ++k) {
    const Text expected = k < stored ? before[k] + plain[k] : before[k];
    if (words[k] != expected) std::abort();
  }
  return 0;
}
