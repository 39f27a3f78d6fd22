#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sound/speaker.h"

namespace tovrin {

// The speaker as the run meets it: every call into the sound device (open, tone, feed, stop,
// close) runs on the speaker's own thread, so that a device that never answers cannot hold the
// run. The caller only hands each operation over and returns at once; it still times every
// tone by its own clock.
//
// A device that has not answered a tone's start by the time the caller stops the tone, or its
// close within the close limit, is given up: silenced through silence (which must not block),
// and never called again during the run. The thread is then left where it is, inside the
// device, for the process's end; it is never joined and never destroyed while joinable. A device
// call that throws is silenced the same way and never repeated: the thread ends, and the device
// is given up at the next tone's end, or closed without a wait.
//
// There is at most one speaker thread, started with the first tone (a run without a tone has
// none). The host starts it through start, so that it takes no signal meant for the program.
class SpeakerThread : public Speaker {
 public:
  // Starts a thread that runs body; the host's way to start it without the program's signals.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  static constexpr std::chrono::milliseconds kCloseLimit{500};

  // backend is called from the speaker's thread only (or, when no tone was ever started, its
  // Close from the caller's: it has met no device yet). silence, which may be empty, is called
  // from either thread.
  explicit SpeakerThread(std::unique_ptr<Speaker> backend, ThreadStarter start = {},
                         std::function<void()> silence = {},
                         std::chrono::milliseconds closeLimit = kCloseLimit);
  ~SpeakerThread() override;
  SpeakerThread(const SpeakerThread&) = delete;
  SpeakerThread& operator=(const SpeakerThread&) = delete;

  // Hands the tone to the thread (started now, if this is the first tone).
  void StartTone(double hz, Duration length, ToneKind kind) override;
  // The end of the tone by the caller's clock: the device is given up if it has not yet taken
  // the tone's start; otherwise the stop is handed over.
  void StopTone() override;
  // Hands the close over and waits for it, at most the close limit; then the device is given
  // up. Later calls, and every call after a device was given up, do nothing.
  void Close() override;

  // True once the device has been given up.
  bool GivenUp() const { return givenUp_; }

 private:
  struct State;
  void GiveUp();

  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this object
  ThreadStarter start_;
  std::chrono::milliseconds closeLimit_;
  std::thread thread_;
  bool started_ = false;
  std::uint64_t startsPosted_ = 0;  // tone starts handed to the thread
  bool givenUp_ = false;
  bool closed_ = false;
};

}  // namespace tovrin
