// A sound card's tone on the clock: what is due when, that a late start costs none of it, and
// where a stop puts the end.
#include "platform/sound/tone_timeline.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using std::chrono::milliseconds;
using SteadyClock = ToneTimeline::SteadyClock;

// A thousand frames a second: a frame is a millisecond. Ten frames of lead.
constexpr double kRate = 1000.0;
constexpr std::int64_t kLead = 10;
const SteadyClock::time_point kZero = SteadyClock::time_point(std::chrono::seconds(100));

SteadyClock::time_point At(int ms) { return kZero + milliseconds(ms); }

TEST(ToneTimeline, ATonesFramesAreDueWithTheClockAndTheLeadAndNoMore) {
  ToneTimeline tone(kRate, kLead);
  ASSERT_TRUE(tone.Begin(milliseconds(100), At(0)));
  EXPECT_TRUE(tone.Sounding());
  EXPECT_EQ(tone.Given(), 0);
  EXPECT_EQ(tone.Target(At(0)), 10);
  EXPECT_EQ(tone.Target(At(50)), 60);
  EXPECT_EQ(tone.Target(At(95)), 100) << "never more than the tone";
  EXPECT_EQ(tone.Target(At(500)), 100);
  tone.Gave(60);
  EXPECT_FALSE(tone.Complete(At(50)));
  tone.Gave(40);
  EXPECT_TRUE(tone.Complete(At(95)));
}

// The device comes to the tone late (a slow open, a busy thread): the tone is timed from its
// begin, so all of it is due from there on, and none of it before.
TEST(ToneTimeline, ALateBeginDelaysTheToneAndCostsNoneOfIt) {
  for (const int lateMs : {0, 5, 50, 150, 400}) {
    SCOPED_TRACE(lateMs);
    ToneTimeline tone(kRate, kLead);
    ASSERT_TRUE(tone.Begin(milliseconds(100), At(lateMs)));
    EXPECT_EQ(tone.Given(), 0) << "nothing is skipped";
    EXPECT_EQ(tone.Target(At(lateMs)), 10);
    EXPECT_EQ(tone.Target(At(lateMs + 50)), 60);
    EXPECT_EQ(tone.Target(At(lateMs + 100)), 100) << "the whole tone";
    tone.Stop(At(lateMs + 100));
    EXPECT_EQ(tone.Target(At(lateMs + 300)), 100);
  }
}

TEST(ToneTimeline, AStopEndsTheToneAtTheMomentAskedForNotLater) {
  ToneTimeline tone(kRate, kLead);
  ASSERT_TRUE(tone.Begin(milliseconds(400), At(0)));
  tone.Gave(40);  // up to the clock and the lead at 30 ms
  tone.Stop(At(25));
  EXPECT_TRUE(tone.Stopping());
  EXPECT_EQ(tone.Target(At(30)), 25);
  EXPECT_EQ(tone.Target(At(300)), 25) << "the stop holds however late it is taken";
  EXPECT_TRUE(tone.Complete(At(30))) << "15 frames beyond the stop, to be taken back";
  tone.Stop(At(200));  // a second stop changes nothing
  EXPECT_EQ(tone.Target(At(300)), 25);

  ToneTimeline early(kRate, kLead);
  ASSERT_TRUE(early.Begin(milliseconds(400), At(0)));
  early.Stop(At(-50));  // asked before the tone began
  EXPECT_EQ(early.Target(At(10)), 0);
}

TEST(ToneTimeline, TheAskedMomentIsTakenOnceThenItIsNow) {
  ToneTimeline tone(kRate, kLead);
  tone.AskedAt(At(7));
  EXPECT_EQ(tone.TakeAsked(At(30)), At(7));
  EXPECT_EQ(tone.TakeAsked(At(30)), At(30));
}

TEST(ToneTimeline, ATooShortToneNeverSounds) {
  ToneTimeline tone(kRate, kLead);
  EXPECT_FALSE(tone.Begin(std::chrono::microseconds(900), At(0)));
  EXPECT_FALSE(tone.Sounding());
  EXPECT_FALSE(tone.Begin(milliseconds(-5), At(0)));
  EXPECT_TRUE(tone.Begin(milliseconds(1), At(0)));
  tone.End();
  EXPECT_FALSE(tone.Sounding());
}

// A device that ran dry lost time: the frames that should have sounded by now are passed over,
// but never beyond the tone or its stop.
TEST(ToneTimeline, ADeviceThatRanDrySkipsToTheClock) {
  ToneTimeline tone(kRate, kLead);
  ASSERT_TRUE(tone.Begin(milliseconds(100), At(0)));
  tone.Gave(20);
  tone.SkipTo(At(60));
  EXPECT_EQ(tone.Given(), 60);
  tone.SkipTo(At(40));  // never back
  EXPECT_EQ(tone.Given(), 60);
  tone.SkipTo(At(500));
  EXPECT_EQ(tone.Given(), 100);

  ToneTimeline stopped(kRate, kLead);
  ASSERT_TRUE(stopped.Begin(milliseconds(100), At(0)));
  stopped.Stop(At(30));
  stopped.SkipTo(At(80));
  EXPECT_EQ(stopped.Given(), 30);
}

}  // namespace
}  // namespace tovrin
