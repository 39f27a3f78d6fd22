// The decoder of the DOS attribute record on arbitrary values: it never reads outside the value
// (which lies in a buffer of exactly its size), and every value the file server writes, in any
// of its versions, decodes to the attribute written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos/dos_attributes.h"

namespace tovrin {
namespace {

void Put(std::string& value, std::size_t offset, std::uint32_t word, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    value[offset + static_cast<std::size_t>(i)] = static_cast<char>((word >> (8 * i)) & 0xFF);
  }
}

// Decodes value from a heap block of exactly its size.
std::optional<DosAttributes> DecodeExactly(const std::string& value) {
  std::unique_ptr<char[]> block(new char[value.size()]);
  std::copy(value.begin(), value.end(), block.get());
  return DecodeDosAttrib(std::string_view(block.get(), value.size()));
}

// Where each version's info keeps the attribute, and the size of its fixed part: version 1
// (attribute, EA size, size, allocation size, two times), 2 (flags, then those, a write time
// and a name), 3 (valid flags, then those of 1), 4 (valid flags, attribute, two times) and 5
// (valid flags, attribute, creation time).
struct Layout {
  std::size_t fixedSize;
  std::size_t attributeOffset;
};
constexpr Layout kLayouts[] = {{40, 0}, {52, 4}, {44, 4}, {24, 4}, {16, 4}};

void PadTo(std::string& value, std::size_t alignment) {
  while (value.size() % alignment != 0) value += '\0';
}

// A value as the file server writes it: the hex text alone ("0x22", lower-case x, and maybe
// its NUL); or a text (empty, or the hex text), its NUL, and a record of version 1 to 5: the
// version aligned to 2, the version again as the selector, the info aligned to 4 with the
// attribute in its place and every other field arbitrary; a version 2 info ends in a UTF-8
// name, NUL-ended and padded to 4.
std::string Written(FuzzedDataProvider& in, std::uint32_t attribute) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", attribute);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return hex;
    case 1:
      return std::string(hex) + '\0';
    default:
      break;
  }
  std::string value = in.ConsumeBool() ? std::string(hex) : std::string();
  value += '\0';
  PadTo(value, 2);
  const auto version = in.ConsumeIntegralInRange<std::uint32_t>(1, 5);
  const Layout layout = kLayouts[version - 1];
  const std::size_t versionAt = value.size();
  value.resize(versionAt + 4);
  Put(value, versionAt, version, 2);
  Put(value, versionAt + 2, version, 2);
  PadTo(value, 4);
  const std::size_t infoAt = value.size();
  for (std::size_t i = 0; i < layout.fixedSize; ++i) {
    value += static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
  }
  Put(value, infoAt + layout.attributeOffset, attribute, 4);
  if (version == 2) {
    for (const char c : in.ConsumeRandomLengthString(12)) {
      value += static_cast<char>('A' + static_cast<unsigned char>(c) % 26);
    }
    value += '\0';
    PadTo(value, 4);
  }
  return value;
}

}  // namespace
}  // namespace tovrin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tovrin;
  FuzzedDataProvider in(bytes, size);
  if (in.ConsumeBool()) {
    const std::uint32_t attribute = in.ConsumeIntegral<std::uint32_t>();
    const std::optional<DosAttributes> got = DecodeExactly(Written(in, attribute));
    if (!got || got->bits != attribute) std::abort();
    return 0;
  }
  // Anything at all: decoded or not, never a read outside it.
  const std::string value = in.ConsumeRemainingBytesAsString();
  const std::optional<DosAttributes> got = DecodeExactly(value);
  if (got && value.empty()) std::abort();
  return 0;
}
