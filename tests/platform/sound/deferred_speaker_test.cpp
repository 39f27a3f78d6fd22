/*
 * Checks when a speaker that opens its backend on demand really does so. Backend supplies the
 * opener, counts its calls and keeps a pointer to the device it handed over, so the tests can
 * compare calls made on the outer speaker with what arrived at the inner one.
 */
#include "platform/sound/deferred_speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "doubles/recording_speaker.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;

// The backend a DeferredSpeaker opens, and how often it was opened.
struct Backend {
  // The lambda captures this, so the Backend must outlive the speaker; the tests declare it first
  // for that reason.
  DeferredSpeaker::Opener Opener(bool available = true) {
    return [this, available]() -> std::unique_ptr<Speaker> {
      // Counted before the availability check, so a failed attempt counts too.
      ++opened;
      if (!available) return nullptr;
      auto speaker = std::make_unique<RecordingSpeaker>();
      device = speaker.get();
      return speaker;
    };
  }
  int opened = 0;
  RecordingSpeaker* device = nullptr;  // owned by the DeferredSpeaker
};

TEST(DeferredSpeaker, ARunWithoutAToneNeverOpensTheBackend) {
  Backend backend;
  DeferredSpeaker speaker(backend.Opener());
  speaker.StopTone();
  speaker.Close();
  speaker.StartTone(440.0, milliseconds(100), ToneKind::kNote);  // after Close
  EXPECT_EQ(backend.opened, 0);
  EXPECT_FALSE(speaker.Opened());
}

TEST(DeferredSpeaker, TheFirstToneOpensTheBackendOnceAndEveryCallReachesIt) {
  Backend backend;
  DeferredSpeaker speaker(backend.Opener());
  speaker.StartTone(800.0, milliseconds(247), ToneKind::kBeep);
  ASSERT_EQ(backend.opened, 1);
  ASSERT_NE(backend.device, nullptr);
  EXPECT_TRUE(backend.device->sounding);
  speaker.StopTone();
  EXPECT_FALSE(backend.device->sounding);
  speaker.StartTone(440.0, milliseconds(437), ToneKind::kNote);
  speaker.Close();
  speaker.Close();
  speaker.StartTone(440.0, milliseconds(109), ToneKind::kNote);  // after Close: nothing
  EXPECT_EQ(backend.opened, 1);
  // The device is still readable after Close, and the tone requested after Close has not been
  // added.
  ASSERT_EQ(backend.device->tones.size(), 2u);
  EXPECT_EQ(backend.device->tones[0].kind, ToneKind::kBeep);
  EXPECT_EQ(backend.device->tones[1].hz, 440.0);
  EXPECT_TRUE(backend.device->closed);
  EXPECT_FALSE(backend.device->sounding);
}

TEST(DeferredSpeaker, NoBackendToBeHadIsSilenceAndIsNotSoughtAgain) {
  Backend backend;
  DeferredSpeaker speaker(backend.Opener(false));
  speaker.StartTone(800.0, milliseconds(247), ToneKind::kBeep);
  speaker.StopTone();
  speaker.StartTone(440.0, milliseconds(437), ToneKind::kNote);
  speaker.Close();
  EXPECT_EQ(backend.opened, 1);
  // Opened reports that opening was tried, not that a device exists: it is true although the
  // opener returned null.
  EXPECT_TRUE(speaker.Opened());
}

}  // namespace
}  // namespace tovrin
