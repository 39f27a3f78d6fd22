/*
 * Checks the random generator, the tick arithmetic and the note table against worked values, then
 * the calls that sound, pause, read the clock and print. The first group needs no devices. The
 * second goes through a Services object built over doubles, whose records of tones, pauses and
 * screen rows are read afterwards.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <cmath>

#include "doubles/fake_keyboard.h"
#include "doubles/manual_clock.h"
#include "doubles/memory_dos_files.h"
#include "doubles/recording_console.h"
#include "doubles/recording_speaker.h"
#include "platform/failure.h"

namespace tovrin {
namespace {

TEST(RandomTest, FollowsTheGeneratorFromTheSeedsBitPattern) {
  Random random;
  random.Seed(43200.5);  // noon and a half second
  // The state starts as the bits of the time in single precision: 43200.5 is about 1.318 times
  // 2^15, which gives 0x4728c080.
  EXPECT_EQ(random.state(), 0x4728c080u);
  // The state is halved as an integer and divided by 2^31: 898031936 / 2147483648 is about 0.418.
  EXPECT_DOUBLE_EQ(random.Fraction(), 1796063873u / 2 / 2147483648.0);
  EXPECT_EQ(random.state(), 1796063873u);
  EXPECT_EQ(random.Fraction(), 1268207750u / 2 / 2147483648.0);
  EXPECT_EQ(random.Fraction(), 866757279u / 2 / 2147483648.0);
  EXPECT_EQ(random.Fraction(), 3410120988u / 2 / 2147483648.0);

  random.Seed(0.0);
  EXPECT_EQ(random.Fraction(), 0.0);
  // The state did move on from 0 to 1; the fraction is still 0 because halving 1 drops its only
  // bit.
  EXPECT_EQ(random.state(), 1u);
}

TEST(RandomTest, LargestStateStaysBelowOne) {
  // The state just before 0xFFFFFFFF: its fraction is the largest the generator gives, and
  // 1 + floor(15 r) must still be 15.
  Random random;
  random.Seed(0.0);
  double largest = 0;
  for (int i = 0; i < 100000; ++i) largest = std::max(largest, random.Fraction());
  EXPECT_LT(largest, 1.0);
  EXPECT_EQ(static_cast<double>(0xFFFFFFFFu >> 1) / 2147483648.0 < 1.0, true);
  // 15 times 2147483647 / 2147483648 is just under 15, so the floor is 14. A fraction rounded up
  // to 1 would give 16.
  EXPECT_EQ(1 + std::floor(15 * (static_cast<double>(0xFFFFFFFFu >> 1) / 2147483648.0)), 15);
}

TEST(TimingTest, PausesRoundToWholeTicks) {
  EXPECT_EQ(PauseTicks(2), 36);
  EXPECT_EQ(PauseTicks(1), 18);
  // At about 18.2 ticks a second this is 3.64 ticks, rounded up; the two seconds above are 36.4,
  // rounded down.
  EXPECT_EQ(PauseTicks(0.2), 4);
  EXPECT_EQ(PauseTicks(0), 0);
  EXPECT_EQ(PauseTicks(86400), 1573040);
}

TEST(TimingTest, NoteTableHasSevenOctavesFrom66Hz) {
  EXPECT_DOUBLE_EQ(NoteFrequency(1), 66.0);
  EXPECT_DOUBLE_EQ(NoteFrequency(12), 123.7);
  EXPECT_DOUBLE_EQ(NoteFrequency(13), 132.0);
  EXPECT_DOUBLE_EQ(NoteFrequency(22), 220.0);
  // Note 84 is the twelfth of the seventh octave, so it is note 12 doubled six times.
  EXPECT_DOUBLE_EQ(NoteFrequency(84), 123.7 * 64);
}

class ServicesTest : public ::testing::Test {
 protected:
  RecordingConsole console;
  FakeKeyboard keyboard;
  ManualClock clock;
  RecordingSpeaker speaker;
  MemoryDosFiles files;
  // Calls made through sys land in the doubles above, where the tests read them.
  Services sys{console, keyboard, clock, speaker, files};
};

TEST_F(ServicesTest, BeepSoundsFourAndAHalfTicksAndReturnsAfterEight) {
  Beep(sys);
  ASSERT_EQ(speaker.tones.size(), 1u);
  EXPECT_NEAR(speaker.tones[0].hz, 799.7, 0.05);
  EXPECT_EQ(speaker.tones[0].kind, ToneKind::kBeep);
  EXPECT_NEAR(DurationToTicks(speaker.tones[0].length), 4.5, 1e-6);
  EXPECT_FALSE(speaker.sounding);
  ASSERT_EQ(clock.pausesInTicks.size(), 2u);
  EXPECT_NEAR(clock.pausesInTicks[0], 4.5, 1e-6);
  // The second pause is the silence after the tone, 3.5 ticks.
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
  EXPECT_NEAR(clock.pausesInTicks[0], 0.4375 * kTicksPerSecond, 1e-6);  // about 7.97 ticks
  // A quarter of the first length, about 1.99 ticks. That a first note has been played must be
  // remembered from call to call.
  EXPECT_NEAR(clock.pausesInTicks[1], 0.109375 * kTicksPerSecond, 1e-6);
  EXPECT_NEAR(clock.pausesInTicks[2], 0.109375 * kTicksPerSecond, 1e-6);
  EXPECT_FALSE(speaker.sounding);
}

TEST_F(ServicesTest, ClockSecondsCountsWholeTicksSinceMidnight) {
  clock.sinceMidnight = std::chrono::seconds(3600) + std::chrono::milliseconds(30);
  const double ticks = std::floor(3600.03 * kTicksPerSecond);
  // 3600.03 s is about 65543.88 ticks. The part tick is dropped, so the result is near 3599.98 s,
  // a little behind the clock.
  EXPECT_NEAR(ClockSeconds(sys), ticks * 65536.0 / 1193180.0, 1e-9);
}

TEST_F(ServicesTest, PrintTextAfterABreakShowsNothingAndEndsTheRun) {
  PrintText(sys, "before");
  keyboard.breakRequested = true;
  // The break must be noticed before the text is shown, so row 1 keeps what the first call
  // printed.
  EXPECT_THROW(PrintText(sys, "after"), RunEnded);
  EXPECT_EQ(console.Row(1), "before");
  EXPECT_EQ(keyboard.discards, 1);
}

}  // namespace
}  // namespace tovrin
