#include "platform/linux/bell_speaker.h"

#include <cerrno>

#include <unistd.h>

namespace tovrin {

BellSpeaker::BellSpeaker(int fd) : fd_(fd) {}

void BellSpeaker::StartTone(double, Duration, ToneKind kind) {
  if (kind != ToneKind::kBeep || closed_) return;
  // A terminal that cannot take the bell simply stays quiet.
  while (write(fd_, "\a", 1) < 0 && errno == EINTR) {
  }
}

void BellSpeaker::StopTone() {}

void BellSpeaker::Close() { closed_ = true; }

}  // namespace tovrin
