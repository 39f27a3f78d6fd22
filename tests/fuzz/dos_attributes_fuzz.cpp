// The decoder of the DOS attribute record on arbitrary values: it never reads outside the value
// (which lies in a buffer of exactly its size), and every value a file server writes decodes to
// the attribute written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos_attributes.h"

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

// A value as a file server writes it: the hex text, in either case of "x" and of the digits,
// ending the value or followed by a NUL and whatever follows; or the empty text and a binary
// record of version 3, 4 or 5 with the attribute marked valid, its other fields arbitrary.
std::string Written(FuzzedDataProvider& in, std::uint32_t attribute) {
  if (in.ConsumeBool()) {
    char text[16];
    std::snprintf(text, sizeof text, in.ConsumeBool() ? "0x%x" : "0X%X", attribute);
    std::string value = text;
    if (in.ConsumeBool()) value += '\0' + in.ConsumeRandomLengthString(64);
    return value;
  }
  const auto version = in.ConsumeIntegralInRange<std::uint32_t>(3, 5);
  std::string value(16, '\0');
  value[1] = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());  // the pad byte
  Put(value, 2, version, 2);
  Put(value, 4, in.ConsumeIntegral<std::uint16_t>(), 2);
  Put(value, 6, in.ConsumeIntegral<std::uint16_t>(), 2);
  Put(value, 8, in.ConsumeIntegral<std::uint32_t>() | 1u, 4);
  Put(value, 12, attribute, 4);
  value += in.ConsumeRandomLengthString(64);  // the times and sizes after the attribute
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
