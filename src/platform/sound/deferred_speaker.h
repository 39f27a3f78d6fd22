#pragma once

#include <functional>
#include <memory>

#include "platform/sound/speaker.h"

namespace tovrin {

// A speaker whose backend is opened when the first tone is due, so that a run without a tone
// never touches a sound device or its configuration.
class DeferredSpeaker : public Speaker {
 public:
  using Opener = std::function<std::unique_ptr<Speaker>()>;

  // open is called at most once, by the first StartTone; nullptr from it means silence.
  explicit DeferredSpeaker(Opener open);

  // Opens the backend if this is the first tone, then starts the tone on it: the tone begins
  // once the backend is open and has begun it, however long the opening took.
  void StartTone(double hz, Duration length, ToneKind kind) override;
  void StopTone() override;
  // Closes the backend if one was opened; from now on no tone opens one.
  void Close() override;
  // The backend's, once it is open.
  std::optional<Duration> Pump() override;
  // Passed to the backend once it is open.
  void AskedAt(std::chrono::steady_clock::time_point moment) override;

  // True once the backend has been opened (whether or not one could be had).
  bool Opened() const { return opened_; }

 private:
  Opener open_;
  std::unique_ptr<Speaker> backend_;
  bool opened_ = false;
  bool closed_ = false;
};

}  // namespace tovrin
