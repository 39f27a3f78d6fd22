#include "platform/linux/alsa_speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sound/square_wave.h"
#include "platform/sound/tone_timeline.h"

namespace tovrin {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kWantedBufferMicros = 20000;  // a tone ends at most this late
constexpr unsigned kWantedPeriodMicros = 5000;
constexpr double kLeadSeconds = 0.010;  // how far the wave is kept ahead of the clock, at least
constexpr auto kFeedInterval = std::chrono::milliseconds(2);
// After its stop a tone's last samples get this long to find room in the device.
constexpr auto kStopGrace = std::chrono::milliseconds(100);

void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

struct HwParamsDeleter {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
  void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};

// Sets pcm to mono 16-bit at about kWantedRate on a small buffer, to start playing once lead
// frames are there; false when it refuses.
bool Configure(snd_pcm_t* pcm, unsigned& rate, snd_pcm_uframes_t& bufferFrames,
               snd_pcm_uframes_t& lead) {
  snd_pcm_hw_params_t* rawHw = nullptr;
  if (snd_pcm_hw_params_malloc(&rawHw) < 0) return false;
  std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> hw(rawHw);
  snd_pcm_uframes_t periodFrames = 0;
  rate = kWantedRate;
  unsigned bufferMicros = kWantedBufferMicros;
  unsigned periodMicros = kWantedPeriodMicros;
  if (snd_pcm_hw_params_any(pcm, hw.get()) < 0 ||
      snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, hw.get(), SND_PCM_FORMAT_S16) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw.get(), 1) < 0 ||
      snd_pcm_hw_params_set_rate_near(pcm, hw.get(), &rate, nullptr) < 0 ||
      snd_pcm_hw_params_set_buffer_time_near(pcm, hw.get(), &bufferMicros, nullptr) < 0 ||
      snd_pcm_hw_params_set_period_time_near(pcm, hw.get(), &periodMicros, nullptr) < 0 ||
      snd_pcm_hw_params(pcm, hw.get()) < 0 ||
      snd_pcm_hw_params_get_buffer_size(hw.get(), &bufferFrames) < 0 ||
      snd_pcm_hw_params_get_period_size(hw.get(), &periodFrames, nullptr) < 0) {
    return false;
  }
  if (rate == 0 || bufferFrames < 2 || periodFrames == 0) return false;
  // Two periods ahead keep the device from running dry between its interrupts.
  lead = std::max(static_cast<snd_pcm_uframes_t>(kLeadSeconds * rate), 2 * periodFrames);
  lead = std::min(lead, bufferFrames * 3 / 4);

  snd_pcm_sw_params_t* rawSw = nullptr;
  if (snd_pcm_sw_params_malloc(&rawSw) < 0) return false;
  std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter> sw(rawSw);
  if (snd_pcm_sw_params_current(pcm, sw.get()) < 0 ||
      // Start as soon as the lead is there: the wave is kept only that far ahead.
      snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), lead) < 0 ||
      snd_pcm_sw_params_set_avail_min(pcm, sw.get(), periodFrames) < 0) {
    return false;
  }
  // Between tones the device runs dry; what it has played is filled with silence, so that no
  // old samples sound again. Devices that cannot do this simply do without.
  snd_pcm_uframes_t boundary = 0;
  if (snd_pcm_sw_params_get_boundary(sw.get(), &boundary) == 0) {
    snd_pcm_sw_params_set_silence_threshold(pcm, sw.get(), 0);
    snd_pcm_sw_params_set_silence_size(pcm, sw.get(), boundary);
  }
  return snd_pcm_sw_params(pcm, sw.get()) >= 0;
}

}  // namespace

struct AlsaSpeaker::Device {
  snd_pcm_t* pcm = nullptr;
  unsigned rate = 0;
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t lead = 0;  // frames written ahead of the clock
  bool closed = false;
  bool broken = false;  // the device failed: silent for the rest of the run
  std::vector<std::int16_t> chunk;
  ToneClock clock;  // what the tones are timed by

  SteadyClock::time_point Now() const { return ReadToneClock(clock); }

  // The tone that sounds, if one does, on the clock.
  std::optional<ToneTimeline> tone;
  std::optional<SquareWave> wave;

  // Writes frames from samples; returns how many the device took (fewer when it is full).
  // An underrun is recovered; a device that cannot be recovered is marked broken.
  std::int64_t Write(const std::int16_t* samples, std::int64_t frames, bool& underran) {
    std::int64_t done = 0;
    while (done < frames && !broken) {
      const snd_pcm_sframes_t n =
          snd_pcm_writei(pcm, samples + done, static_cast<snd_pcm_uframes_t>(frames - done));
      if (n >= 0) {
        done += n;
        if (n == 0) break;
      } else if (n == -EAGAIN) {
        break;
      } else if (n != -EINTR) {
        if (n == -EPIPE) underran = true;
        if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) broken = true;
      }
    }
    return done;
  }

  // Keeps the samples written level with the clock plus the lead until the tone is complete or
  // stopped; then writes a stretch of silence, so that the device ends on it. True while the
  // tone still wants feeding.
  bool Feed() {
    if (!tone->Sounding()) return false;
    const SteadyClock::time_point now = Now();
    const std::int64_t target = tone->Target(now);
    while (tone->Given() < target && !broken) {
      const std::int64_t n = std::min<std::int64_t>(target - tone->Given(), chunk.size());
      wave->Peek(chunk.data(), n);
      bool underran = false;
      const std::int64_t took = Write(chunk.data(), n, underran);
      tone->Gave(took);
      wave->Advance(took);
      // The device ran dry and lost time: what should have sounded meanwhile is skipped, so the
      // tone still ends when the clock says.
      if (underran) tone->SkipTo(Now());
      if (took < n) break;  // the device is full for now
    }
    if (tone->Stopping() && tone->Given() > target && !broken) {
      // Stopped before its time: what was written ahead of the stop is taken back.
      const snd_pcm_sframes_t ahead = static_cast<snd_pcm_sframes_t>(tone->Given() - target);
      const snd_pcm_sframes_t back = std::min(ahead, snd_pcm_rewindable(pcm));
      if (back > 0) {
        const snd_pcm_sframes_t undone = snd_pcm_rewind(pcm, static_cast<snd_pcm_uframes_t>(back));
        if (undone > 0) tone->Gave(-undone);
      }
    }
    const bool givenUp = tone->Stopping() && now - tone->StopTime() > kStopGrace;
    if (!broken && !tone->Complete(now) && !givenUp) return true;
    tone->End();
    if (!broken) WriteSilence();
    return false;
  }

  // Silence after a tone, as much as there is room for, up to a whole buffer.
  void WriteSilence() {
    std::vector<std::int16_t> silence(bufferFrames, 0);
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0 && snd_pcm_recover(pcm, static_cast<int>(room), 1) == 0) {
      room = snd_pcm_avail_update(pcm);
    }
    if (room > 0) {
      bool underran = false;
      Write(silence.data(), std::min<std::int64_t>(room, silence.size()), underran);
    }
  }

  // Stops a sounding tone at moment and feeds it to its end.
  void Finish(SteadyClock::time_point moment) {
    tone->Stop(moment);
    while (Feed()) std::this_thread::sleep_for(kFeedInterval);
  }
};

std::unique_ptr<AlsaSpeaker> AlsaSpeaker::Open(const std::string& pcmName, ToneClock clock) {
  snd_lib_error_set_handler(&DiscardAlsaMessage);
  auto device = std::make_unique<Device>();
  device->clock = std::move(clock);
  if (snd_pcm_open(&device->pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  if (!Configure(device->pcm, device->rate, device->bufferFrames, device->lead)) {
    snd_pcm_close(device->pcm);
    return nullptr;
  }
  return std::unique_ptr<AlsaSpeaker>(new AlsaSpeaker(std::move(device)));
}

AlsaSpeaker::AlsaSpeaker(std::unique_ptr<Device> device) : device_(std::move(device)) {
  device_->chunk.resize(std::max<snd_pcm_uframes_t>(device_->lead, 256));
  device_->tone.emplace(device_->rate, static_cast<std::int64_t>(device_->lead));
}

AlsaSpeaker::~AlsaSpeaker() { Close(); }

void AlsaSpeaker::StartTone(double hz, Duration length, ToneKind) {
  Device& d = *device_;
  if (d.closed) return;
  d.Finish(d.Now());
  if (d.broken || !std::isfinite(hz) || hz <= 0.0) return;
  // The tone begins with its first samples, written here: the stream starts on them.
  if (!d.tone->Begin(length, d.Now())) return;
  d.wave.emplace(hz, d.rate);
  d.Feed();
}

void AlsaSpeaker::StopTone() {
  ToneTimeline& tone = *device_->tone;
  tone.Stop(tone.TakeAsked(device_->Now()));
}

void AlsaSpeaker::AskedAt(std::chrono::steady_clock::time_point moment) {
  device_->tone->AskedAt(moment);
}

std::optional<Duration> AlsaSpeaker::Pump() {
  Device& d = *device_;
  if (d.closed || !d.Feed()) return std::nullopt;
  return kFeedInterval;
}

void AlsaSpeaker::Close() {
  Device& d = *device_;
  if (d.closed) return;
  d.Finish(d.Now());
  d.closed = true;
  // Waiting for the last few milliseconds to play is the one wait the device may impose.
  if (!d.broken && snd_pcm_nonblock(d.pcm, 0) == 0) snd_pcm_drain(d.pcm);
  snd_pcm_close(d.pcm);
  d.pcm = nullptr;
}

}  // namespace tovrin
