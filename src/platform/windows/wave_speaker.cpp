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
#include <utility>
#include <vector>

#include "platform/sound/square_wave.h"
#include "platform/sound/tone_timeline.h"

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
  ToneClock clock;      // what the tones are timed by

  SteadyClock::time_point Now() const { return ReadToneClock(clock); }

  // The tone that sounds, if one does, on the clock.
  ToneTimeline tone{kRate, kLeadFrames};
  std::optional<SquareWave> square;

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
    if (!tone.Sounding()) return false;
    const SteadyClock::time_point now = Now();
    const std::int64_t target = tone.Target(now);
    while (tone.Given() < target && !broken) {
      Block* block = FreeBlock();
      if (block == nullptr) break;
      const std::int64_t n = std::min(target - tone.Given(), kBlockFrames);
      if (!Queue(*block, n)) broken = true;
      tone.Gave(n);
    }
    if (tone.Stopping() && tone.Given() > target && !broken) {
      // Stopped before its time: what was queued ahead of the stop is thrown away.
      waveOutReset(wave);
      tone.Gave(target - tone.Given());
    }
    if (!broken && !tone.Stopping() && !tone.Complete(now)) return true;
    tone.End();
    return false;
  }
};

std::unique_ptr<WaveSpeaker> WaveSpeaker::Open(ToneClock clock) {
  if (waveOutGetNumDevs() == 0) return nullptr;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  auto device = std::make_unique<Device>();
  device->clock = std::move(clock);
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
  d.tone.Stop(d.Now());
  d.Feed();
  if (d.broken || !std::isfinite(hz) || hz <= 0.0) return;
  // The tone begins with its first blocks, queued here: the device starts on them.
  if (!d.tone.Begin(length, d.Now())) return;
  d.square.emplace(hz, kRate);
  d.Feed();
}

void WaveSpeaker::StopTone() { device_->tone.Stop(device_->tone.TakeAsked(device_->Now())); }

void WaveSpeaker::AskedAt(std::chrono::steady_clock::time_point moment) {
  device_->tone.AskedAt(moment);
}

std::optional<Duration> WaveSpeaker::Pump() {
  Device& d = *device_;
  if (d.closed || !d.Feed()) return std::nullopt;
  return kFeedInterval;
}

void WaveSpeaker::Close() {
  Device& d = *device_;
  if (d.closed) return;
  d.tone.Stop(d.Now());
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
