#include "platform/linux/bell_speaker.h"

#include <unistd.h>

#include <cerrno>

namespace tovrin {

BellSpeaker::BellSpeaker(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

void BellSpeaker::StartTone(double, Duration, ToneKind kind) {
  if (kind != ToneKind::kBeep || closed_ || !terminal_) return;
  // A terminal that cannot take the bell simply stays quiet.
  while (write(fd_, "\a", 1) < 0 && errno == EINTR) {
  }
}

void BellSpeaker::StopTone() {}

void BellSpeaker::Close() { closed_ = true; }

}  // namespace tovrin
