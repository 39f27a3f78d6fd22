#include "platform/windows/wave_speaker.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/square_wave.h"

namespace tovrin {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr DWORD kRate = 48000;
constexpr std::int64_t kBlockFrames = kRate / 200;  // 5 ms a block
constexpr std::size_t kBlocks = 8;                  // room for 40 ms
constexpr std::int64_t kLeadFrames = kRate / 50;    // the wave is queued 20 ms ahead of the clock
constexpr auto kFeedInterval = std::chrono::milliseconds(2);
constexpr auto kDrainLimit = std::chrono::milliseconds(200);

}  // namespace

struct WaveSpeaker::Device {
  struct Block {
    WAVEHDR header{};
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(kBlockFrames);
    bool prepared = false;
  };

  HWAVEOUT wave = nullptr;
  std::array<Block, kBlocks> blocks;
  bool closed = false;
  bool broken = false;  // the device failed: silent for the rest of the run

  // The tone that sounds, if one does.
  bool sounding = false;
  std::optional<SquareWave> square;
  std::int64_t total = 0;    // the tone's frames
  std::int64_t written = 0;  // frames of it queued so far
  SteadyClock::time_point start;
  bool stopping = false;
  SteadyClock::time_point stopTime;
  // When the caller asked for the next start or stop, if it says.
  std::optional<SteadyClock::time_point> asked;

  static std::int64_t FramesIn(SteadyClock::duration d) {
    const double seconds = std::chrono::duration<double>(d).count();
    return static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) * kRate));
  }

  // A block the device is done with, made ready to be filled again; nullptr when all are queued.
  Block* FreeBlock() {
    for (Block& block : blocks) {
      if (block.prepared && (block.header.dwFlags & WHDR_DONE) == 0) continue;
      if (block.prepared) {
        waveOutUnprepareHeader(wave, &block.header, sizeof block.header);
        block.prepared = false;
      }
      return &block;
    }
    return nullptr;
  }

  bool AllDone() const {
    return std::all_of(blocks.begin(), blocks.end(), [](const Block& block) {
      return !block.prepared || (block.header.dwFlags & WHDR_DONE) != 0;
    });
  }

  // Queues frames of the wave in one block; false when the device refuses it.
  bool Queue(Block& block, std::int64_t frames) {
    square->Peek(block.samples.data(), frames);
    square->Advance(frames);
    block.header = WAVEHDR{};
    block.header.lpData = reinterpret_cast<LPSTR>(block.samples.data());
    block.header.dwBufferLength = static_cast<DWORD>(frames * sizeof(std::int16_t));
    if (waveOutPrepareHeader(wave, &block.header, sizeof block.header) != MMSYSERR_NOERROR) {
      return false;
    }
    block.prepared = true;
    return waveOutWrite(wave, &block.header, sizeof block.header) == MMSYSERR_NOERROR;
  }

  // Keeps what is queued level with the clock plus the lead, until the tone is complete or
  // stopped. True while the tone still wants feeding.
  bool Feed() {
    if (!sounding) return false;
    const SteadyClock::time_point now = SteadyClock::now();
    const std::int64_t due =
        stopping ? FramesIn(stopTime - start) : FramesIn(now - start) + kLeadFrames;
    const std::int64_t target = std::min(total, due);
    while (written < target && !broken) {
      Block* block = FreeBlock();
      if (block == nullptr) break;
      const std::int64_t n = std::min(target - written, kBlockFrames);
      if (!Queue(*block, n)) broken = true;
      written += n;
    }
    if (stopping && written > target && !broken) {
      // Stopped before its time: what was queued ahead of the stop is thrown away.
      waveOutReset(wave);
      written = target;
    }
    if (!broken && written < total && !stopping) return true;
    sounding = false;
    return false;
  }

  // The moment the caller asked for what is done now: the one it said, or now.
  SteadyClock::time_point TakeAsked() {
    const SteadyClock::time_point moment = asked.value_or(SteadyClock::now());
    asked.reset();
    return moment;
  }

  // Stops the tone at moment.
  void Stop(SteadyClock::time_point moment) {
    if (!sounding || stopping) return;
    stopping = true;
    stopTime = std::max(start, moment);
  }
};

std::unique_ptr<WaveSpeaker> WaveSpeaker::Open() {
  if (waveOutGetNumDevs() == 0) return nullptr;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  auto device = std::make_unique<Device>();
  if (waveOutOpen(&device->wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    return nullptr;
  }
  // The speaker's thread wakes every few milliseconds while a tone sounds.
  timeBeginPeriod(1);
  return std::unique_ptr<WaveSpeaker>(new WaveSpeaker(std::move(device)));
}

WaveSpeaker::WaveSpeaker(std::unique_ptr<Device> device) : device_(std::move(device)) {}

WaveSpeaker::~WaveSpeaker() { Close(); }

void WaveSpeaker::StartTone(double hz, Duration length, ToneKind) {
  Device& d = *device_;
  if (d.closed) return;
  const SteadyClock::time_point moment = d.TakeAsked();
  d.Stop(moment);
  d.Feed();
  if (d.broken || !std::isfinite(hz) || hz <= 0.0) return;
  const double frames = std::chrono::duration<double>(length).count() * kRate;
  if (!(frames >= 1.0)) return;
  d.square.emplace(hz, kRate);
  d.total = static_cast<std::int64_t>(std::llround(frames));
  d.start = moment;
  // Of a tone the device comes to late (a slow open), what the lead cannot make up is skipped,
  // so that the tone still ends when the clock says.
  const std::int64_t late = Device::FramesIn(SteadyClock::now() - d.start);
  d.written = std::clamp<std::int64_t>(late - kLeadFrames, 0, d.total);
  d.square->Advance(d.written);
  d.stopping = false;
  d.sounding = true;
}

void WaveSpeaker::StopTone() { device_->Stop(device_->TakeAsked()); }

void WaveSpeaker::AskedAt(std::chrono::steady_clock::time_point moment) { device_->asked = moment; }

std::optional<Duration> WaveSpeaker::Pump() {
  Device& d = *device_;
  if (d.closed || !d.Feed()) return std::nullopt;
  return kFeedInterval;
}

void WaveSpeaker::Close() {
  Device& d = *device_;
  if (d.closed) return;
  d.Stop(SteadyClock::now());
  d.Feed();
  d.closed = true;
  // Waiting for the last few milliseconds to play is the one wait the device may impose.
  const auto limit = SteadyClock::now() + kDrainLimit;
  while (!d.broken && !d.AllDone() && SteadyClock::now() < limit) Sleep(1);
  waveOutReset(d.wave);
  for (Device::Block& block : d.blocks) {
    if (block.prepared) waveOutUnprepareHeader(d.wave, &block.header, sizeof block.header);
    block.prepared = false;
  }
  waveOutClose(d.wave);
  d.wave = nullptr;
  timeEndPeriod(1);
}

}  // namespace tovrin
