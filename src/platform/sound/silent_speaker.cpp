/*
 * Accepts every speaker call and returns at once, doing nothing.
 */
#include "platform/sound/silent_speaker.h"

namespace tovrin {

void SilentSpeaker::StartTone(double, Duration, ToneKind) {}

void SilentSpeaker::StopTone() {}

void SilentSpeaker::Close() {}

}  // namespace tovrin
