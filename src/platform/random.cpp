/*
 * Each draw steps one 32-bit state and scales its upper 31 bits, so equal seeds repeat the
 * sequence.
 */
#include "platform/random.h"

#include <bit>

namespace tovrin {

void Random::Seed(double seed) { state_ = std::bit_cast<std::uint32_t>(static_cast<float>(seed)); }

double Random::Fraction() {
  state_ = state_ * 134775813u + 1u;  // unsigned arithmetic wraps mod 2^32
  return static_cast<double>(state_ >> 1) / 2147483648.0;
}

}  // namespace tovrin
