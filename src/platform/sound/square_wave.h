#pragma once

#include <cstdint>

namespace tovrin {

// The PC speaker's own wave shape, for a sound card: a square wave at about a fifth of full
// scale, as 16-bit samples one after another.
class SquareWave {
 public:
  static constexpr std::int16_t kAmplitude = 6000;

  // A wave of hz at rate samples a second, starting with the first half of its period.
  SquareWave(double hz, double rate) : step_(hz / rate) {}

  // Writes the next count samples to out, without moving on: a device that takes only some of
  // them is given the rest again.
  void Peek(std::int16_t* out, std::int64_t count) const;
  // Moves on by count samples, those the device took.
  void Advance(std::int64_t count);

 private:
  double step_;         // periods a sample
  double phase_ = 0.0;  // where in its period the next sample falls, 0 to 1
};

}  // namespace tovrin
