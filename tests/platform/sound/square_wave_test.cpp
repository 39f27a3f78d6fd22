/*
 * Checks a square wave's samples as a caller takes them: Peek offers samples and leaves the wave
 * where it is, then Advance moves it on by the number taken.
 */
#include "platform/sound/square_wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovrin {
namespace {

constexpr std::int16_t kHigh = SquareWave::kAmplitude;
constexpr std::int16_t kLow = -SquareWave::kAmplitude;

std::vector<std::int16_t> Peek(const SquareWave& wave, std::int64_t count) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  wave.Peek(out.data(), count);
  return out;
}

TEST(SquareWaveTest, HalfAPeriodHighThenHalfLow) {
  const SquareWave wave(12000, 48000);  // four samples a period
  EXPECT_EQ(Peek(wave, 8),
            (std::vector<std::int16_t>{kHigh, kHigh, kLow, kLow, kHigh, kHigh, kLow, kLow}));
}

TEST(SquareWaveTest, SamplesNotTakenAreGivenAgainAndTheWaveGoesOnWhereItWas) {
  SquareWave pieces(440, 48000);
  const SquareWave whole(440, 48000);
  const std::vector<std::int16_t> expected = Peek(whole, 1000);
  std::vector<std::int16_t> got;
  // The pieces add up to 1000, the length of expected; the 0 shows that taking nothing leaves the
  // wave where it was.
  for (std::int64_t taken : {7, 0, 300, 1, 692}) {
    const std::vector<std::int16_t> offered = Peek(pieces, taken + 5);  // more than taken
    EXPECT_EQ(Peek(pieces, taken + 5), offered);                        // peeking moves nothing
    got.insert(got.end(), offered.begin(), offered.begin() + taken);
    pieces.Advance(taken);
  }
  EXPECT_EQ(got.size(), expected.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
  // Half a period is 48000 / 880, about 54.5 samples, so its end falls between two samples.
  EXPECT_LE(differing, 2u);  // at most a rounding step where a half period ends
}

}  // namespace
}  // namespace tovrin
