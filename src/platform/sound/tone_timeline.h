#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace tovrin {

// Where a sound card's tone stands on the clock: frames at a fixed rate from the moment the
// device begins the tone, given to the device a lead ahead of the clock, until the tone is
// complete or stopped where the caller asked. Both hosts' sound-card speakers feed their device
// by it; it reaches no device itself.
class ToneTimeline {
 public:
  using SteadyClock = std::chrono::steady_clock;

  // rate frames a second, lead frames given ahead of the clock.
  ToneTimeline(double rate, std::int64_t lead) : rate_(rate), lead_(lead) {}

  // The caller asked for the stop that comes next at moment.
  void AskedAt(SteadyClock::time_point moment) { asked_ = moment; }
  // The moment the caller asked for the stop done now: the one it said, or now; said once.
  SteadyClock::time_point TakeAsked(SteadyClock::time_point now);

  // A tone of length that the device begins now: every one of its frames is due, from now on,
  // however late the device came to it. False, and nothing sounds, for a tone shorter than a
  // frame.
  bool Begin(Duration length, SteadyClock::time_point now);
  // Stops the sounding tone at moment, never before its start; a second stop changes nothing.
  void Stop(SteadyClock::time_point moment);
  // The tone is over: nothing sounds until the next Begin.
  void End() { sounding_ = false; }

  bool Sounding() const { return sounding_; }
  bool Stopping() const { return stopping_; }
  SteadyClock::time_point StopTime() const { return stopTime_; }

  // The frames that should have been given to the device by now: up to the clock and the lead,
  // or up to the stop once there is one; never more than the tone.
  std::int64_t Target(SteadyClock::time_point now) const;
  // The frames given so far (skipped ones count as given).
  std::int64_t Given() const { return given_; }
  // The device took frames more, or (negative) gave back that many.
  void Gave(std::int64_t frames) { given_ += frames; }
  // The device lost time (it ran dry): what should have sounded by now is skipped.
  void SkipTo(SteadyClock::time_point now);
  // Every frame up to the end of the tone or its stop has been given.
  bool Complete(SteadyClock::time_point now) const;

  // The whole frames in d, 0 for a negative d.
  std::int64_t FramesIn(SteadyClock::duration d) const;

 private:
  double rate_;
  std::int64_t lead_;
  std::optional<SteadyClock::time_point> asked_;
  bool sounding_ = false;
  std::int64_t total_ = 0;  // the tone's frames
  std::int64_t given_ = 0;
  SteadyClock::time_point start_;
  bool stopping_ = false;
  SteadyClock::time_point stopTime_;
};

}  // namespace tovrin
