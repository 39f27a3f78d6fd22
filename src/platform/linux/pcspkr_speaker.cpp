#include "platform/linux/pcspkr_speaker.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "platform/linux/signals.h"

namespace tovrin {

namespace {

// The PC's timer clock, which the console's tone request divides.
constexpr double kTimerHz = 1193180.0;

void WriteEvents(int fd, int hz) {
  input_event events[2] = {};
  events[0].type = EV_SND;
  events[0].code = SND_TONE;
  events[0].value = hz;
  events[1].type = EV_SYN;
  events[1].code = SYN_REPORT;
  while (write(fd, events, sizeof events) < 0 && errno == EINTR) {
  }
}

void RequestConsoleTone(int fd, unsigned long divisor) {
  while (ioctl(fd, KIOCSOUND, divisor) < 0 && errno == EINTR) {
  }
}

// Whether the input device behind fd says it makes tones.
bool MakesTones(int fd) {
  constexpr std::size_t kBitsPerWord = sizeof(unsigned long) * CHAR_BIT;
  unsigned long sounds[SND_MAX / kBitsPerWord + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), sounds) < 0) return false;
  return (sounds[SND_TONE / kBitsPerWord] >> (SND_TONE % kBitsPerWord) & 1UL) != 0;
}

bool IsInputDevice(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == INPUT_MAJOR;
}

bool Audible(double hz) { return std::isfinite(hz) && hz >= 20.0 && hz <= 20000.0; }

}  // namespace

unsigned long ConsoleToneDivisor(double hz) {
  return Audible(hz) ? static_cast<unsigned long>(std::lround(kTimerHz / hz)) : 0UL;
}

int InputDeviceTone(double hz) { return Audible(hz) ? static_cast<int>(std::lround(hz)) : 0; }

std::unique_ptr<PcSpeaker> PcSpeaker::OpenInputDevice(const std::string& path) {
  // Nothing but an input device or a FIFO is even opened: opening some other devices does
  // something of its own (a watchdog starts counting, a tape rewinds when it is closed).
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) return nullptr;
  if (!S_ISFIFO(named.st_mode) && !IsInputDevice(named)) return nullptr;
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat opened {};
  const bool speaker = fstat(fd, &opened) == 0 &&
                       (S_ISFIFO(opened.st_mode) || (IsInputDevice(opened) && MakesTones(fd)));
  if (!speaker) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<PcSpeaker>(new PcSpeaker(fd, Route::kInputDevice));
}

std::unique_ptr<PcSpeaker> PcSpeaker::OpenConsole(int consoleFd) {
  // Only a virtual console knows its keyboard type; terminals, pipes and files do not.
  char keyboardType = 0;
  if (ioctl(consoleFd, KDGKBTYPE, &keyboardType) != 0) return nullptr;
  if (keyboardType != KB_84 && keyboardType != KB_101) return nullptr;
  // Silencing is harmless and shows whether the console lets this user sound it.
  if (ioctl(consoleFd, KIOCSOUND, 0UL) != 0) return nullptr;
  const int fd = fcntl(consoleFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::unique_ptr<PcSpeaker>(new PcSpeaker(fd, Route::kConsole));
}

PcSpeaker::PcSpeaker(int fd, Route route) : fd_(fd), route_(route) {
  signals::AdoptPcSpeaker(fd_, route_ == Route::kConsole);
}

PcSpeaker::~PcSpeaker() { Close(); }

void PcSpeaker::StartTone(double hz, Duration, ToneKind) { Sound(hz); }

void PcSpeaker::StopTone() { Sound(0.0); }

void PcSpeaker::Close() {
  if (fd_ < 0) return;
  Sound(0.0);
  signals::ReleasePcSpeaker(fd_);
  close(fd_);
  fd_ = -1;
}

void PcSpeaker::Sound(double hz) {
  if (fd_ < 0) return;
  if (route_ == Route::kInputDevice) {
    WriteEvents(fd_, InputDeviceTone(hz));
  } else {
    RequestConsoleTone(fd_, ConsoleToneDivisor(hz));
  }
}

}  // namespace tovrin
