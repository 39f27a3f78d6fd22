#pragma once

#include <cstdint>

namespace tovrin {

// The program's random generator: a 32-bit linear congruential generator seeded with the bit
// pattern of a single-precision number.
class Random {
 public:
  // The state becomes the IEEE 754 single-precision bit pattern of seed.
  void Seed(double seed);
  // Advances the state and gives a fraction 0 <= r < 1.
  double Fraction();

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace tovrin
