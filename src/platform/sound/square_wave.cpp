/*
 * Produces square-wave samples from a phase counted in periods; Peek works on a copy, and Advance
 * moves the stored phase.
 */
#include "platform/sound/square_wave.h"

#include <cmath>

namespace tovrin {

void SquareWave::Peek(std::int16_t* out, std::int64_t count) const {
  double phase = phase_;
  for (std::int64_t i = 0; i < count; ++i) {
    out[i] = phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase += step_;
    phase -= std::floor(phase);
  }
}

void SquareWave::Advance(std::int64_t count) {
  // Only the fraction is kept: phase 0.75 plus 3 steps of 0.25 is stored as 0.5.
  phase_ = std::fmod(phase_ + static_cast<double>(count) * step_, 1.0);
}

}  // namespace tovrin
