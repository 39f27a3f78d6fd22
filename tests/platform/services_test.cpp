/*
 * Pins the numbers behind the program's random, timing, sound and text services. The generator and
 * the tick and note conversions are checked as plain calculations. The fixture tests pass sys to a
 * service and then read what the speaker, clock, keyboard and console doubles recorded, so
 * durations are checked from the recorded pauses.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/failure.h"
#include "support/program_fixture.h"

namespace tovrin {
namespace {

TEST(RandomTest, FollowsTheGeneratorFromTheSeedsBitPattern) {
  Random random;
  random.Seed(43200.5);  // noon and a half second
  // The seed is stored as single-precision bits, not converted to an integer: 43200.5 is 0xA8C080
  // / 256, which with exponent 15 encodes as 0x4728C080.
  EXPECT_EQ(random.state(), 0x4728c080u);
  EXPECT_DOUBLE_EQ(random.Fraction(), 1796063873u / 2 / 2147483648.0);
  EXPECT_EQ(random.state(), 1796063873u);
  EXPECT_EQ(random.Fraction(), 1268207750u / 2 / 2147483648.0);
  EXPECT_EQ(random.Fraction(), 866757279u / 2 / 2147483648.0);
  EXPECT_EQ(random.Fraction(), 3410120988u / 2 / 2147483648.0);

  random.Seed(0.0);
  // Fraction advances the state before using it: 0 becomes 1, and the integer division 1 / 2 drops
  // the low bit, giving 0.0.
  EXPECT_EQ(random.Fraction(), 0.0);
  EXPECT_EQ(random.state(), 1u);
}

TEST(RandomTest, LargestFractionStaysBelowOne) {
  // 235595360 is the seed whose next state is 0xFFFFFFFF, the largest fraction there is:
  // colour and note must still stay in range.
  Random random;
  random.Seed(235595360.0);
  const double r = random.Fraction();
  EXPECT_EQ(random.state(), 0xFFFFFFFFu);
  EXPECT_LT(r, 1.0);
  // Here r is 2147483647 / 2147483648, so 15 * r is just under 15 and floors to 14.
  EXPECT_EQ(1 + std::floor(15 * r), 15);
  EXPECT_EQ(1 + std::floor(84 * r), 84);
}

TEST(TimingTest, PausesRoundToWholeTicks) {
  EXPECT_EQ(PauseTicks(2), 36);
  EXPECT_EQ(PauseTicks(1), 18);
  // At about 18.2065 ticks a second, 0.2 s is 3.64 ticks; the result 4 shows rounding to nearest,
  // not truncation.
  EXPECT_EQ(PauseTicks(0.2), 4);
  EXPECT_EQ(PauseTicks(0), 0);
  EXPECT_EQ(PauseTicks(86400), 1573040);
}

TEST(TimingTest, NoteTableHasSevenOctavesFrom66Hz) {
  EXPECT_DOUBLE_EQ(NoteFrequency(1), 66.0);
  EXPECT_DOUBLE_EQ(NoteFrequency(12), 123.7);
  EXPECT_DOUBLE_EQ(NoteFrequency(13), 132.0);
  EXPECT_DOUBLE_EQ(NoteFrequency(22), 220.0);
  // Note 84 is the twelfth note of the seventh octave, six doublings above note 12.
  EXPECT_DOUBLE_EQ(NoteFrequency(84), 123.7 * 64);
}

using ServicesTest = ProgramTest;

TEST_F(ServicesTest, BeepSoundsFourAndAHalfTicksAndReturnsAfterEight) {
  Beep(sys);
  ASSERT_EQ(speaker.tones.size(), 1u);
  EXPECT_NEAR(speaker.tones[0].hz, 799.7, 0.05);
  EXPECT_EQ(speaker.tones[0].kind, ToneKind::kBeep);
  EXPECT_NEAR(DurationToTicks(speaker.tones[0].length), 4.5, 1e-6);
  EXPECT_FALSE(speaker.sounding);
  ASSERT_EQ(clock.pausesInTicks.size(), 2u);
  EXPECT_NEAR(clock.pausesInTicks[0], 4.5, 1e-6);
  EXPECT_NEAR(clock.pausesInTicks[0] + clock.pausesInTicks[1], 8.0, 1e-6);
}

TEST_F(ServicesTest, FirstNoteIsAQuarterAndLaterOnesSixteenths) {
  PlayNote(sys, 22);
  PlayNote(sys, 1);
  PlayNote(sys, 84);
  ASSERT_EQ(speaker.tones.size(), 3u);
  EXPECT_DOUBLE_EQ(speaker.tones[0].hz, 220.0);
  EXPECT_EQ(speaker.tones[0].kind, ToneKind::kNote);
  ASSERT_EQ(clock.pausesInTicks.size(), 3u);
  // The length depends on whether a note was played before, not on pitch: notes 1 and 84 last
  // equally long.
  EXPECT_NEAR(clock.pausesInTicks[0], 0.4375 * kTicksPerSecond, 1e-6);  // about 7.97 ticks
  EXPECT_NEAR(clock.pausesInTicks[1], 0.109375 * kTicksPerSecond, 1e-6);
  EXPECT_NEAR(clock.pausesInTicks[2], 0.109375 * kTicksPerSecond, 1e-6);
  EXPECT_FALSE(speaker.sounding);
}

TEST_F(ServicesTest, ClockSecondsCountsWholeTicksSinceMidnight) {
  clock.sinceMidnight = std::chrono::seconds(3600) + std::chrono::milliseconds(30);
  // 3600.03 s is about 65543.88 ticks; dropping the part tick gives 65543, or about 3599.98 s.
  const double ticks = std::floor(3600.03 * kTicksPerSecond);
  EXPECT_NEAR(ClockSeconds(sys), ticks * 65536.0 / 1193180.0, 1e-9);
}

TEST_F(ServicesTest, PrintTextAfterABreakShowsNothingAndEndsTheRun) {
  PrintText(sys, "before");
  keyboard.breakRequested = true;
  EXPECT_THROW(PrintText(sys, "after"), RunEnded);
  EXPECT_EQ(console.Row(1), "before");
  EXPECT_EQ(keyboard.discards, 1);
}

}  // namespace
}  // namespace tovrin
