#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sound/speaker.h"

namespace tovrin {

// How long the speaker's caller waits for the device, on the clock the tones are timed by.
struct SpeakerLimits {
  static constexpr std::chrono::milliseconds kStart{150};
  static constexpr std::chrono::milliseconds kClose{500};

  std::chrono::milliseconds start = kStart;  // for a tone to begin
  std::chrono::milliseconds close = kClose;  // for the close
};

// The speaker as the run meets it: every call into the sound device (open, tone, feed, stop,
// close) runs on the speaker's own thread, so that a device that never answers cannot hold the
// run. The caller hands each operation over; it waits only for a tone to begin, at most the
// start limit, so that it times the whole tone by its own clock from the moment the device plays
// it. A slow device delays a tone; it never shortens it.
//
// A device that has not begun a tone within the start limit, or closed within the close limit,
// is given up: silenced through silence (which must not block), and never called again during
// the run. The thread is then left where it is, inside the device, for the process's end; it is
// never joined and never destroyed while joinable. Should the device begin the tone after all,
// the thread silences it once more before it leaves. A device call that throws is silenced the
// same way and never repeated: the thread ends, and the device is given up at the next tone, or
// closed without a wait.
//
// There is at most one speaker thread, started with the first tone (a run without a tone has
// none). The host starts it through start, so that it takes no signal meant for the program.
class SpeakerThread : public Speaker {
 public:
  // Starts a thread that runs body; the host's way to start it without the program's signals.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  using Limits = SpeakerLimits;

  // backend is called from the speaker's thread only (or, when no tone was ever started, its
  // Close from the caller's: it has met no device yet). silence, which may be empty, is called
  // from either thread. clock gives the moments the caller asks for a stop at; it must be the
  // clock the backend times its tones by.
  explicit SpeakerThread(std::unique_ptr<Speaker> backend, ThreadStarter start = {},
                         std::function<void()> silence = {}, Limits limits = {},
                         ToneClock clock = {});
  ~SpeakerThread() override;
  SpeakerThread(const SpeakerThread&) = delete;
  SpeakerThread& operator=(const SpeakerThread&) = delete;

  // Hands the tone to the thread (started now, if this is the first tone) and waits until the
  // device has begun it. A device that has not begun it within the start limit is given up.
  void StartTone(double hz, Duration length, ToneKind kind) override;
  // The end of the tone by the caller's clock: the stop is handed over, with the moment it was
  // asked for.
  void StopTone() override;
  // Hands the close over and waits for it, at most the close limit; then the device is given
  // up. Later calls, and every call after a device was given up, do nothing.
  void Close() override;

  // True once the device has been given up.
  bool GivenUp() const { return givenUp_; }

 private:
  struct State;
  void GiveUp();
  // Waits, with lock held on the shared state, until done, the device threw, or limit has passed
  // on the clock; true when done.
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
               const std::function<bool()>& done);

  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this object
  ThreadStarter start_;
  Limits limits_;
  ToneClock clock_;
  std::thread thread_;
  bool started_ = false;
  std::uint64_t startsPosted_ = 0;  // tone starts handed to the thread
  bool givenUp_ = false;
  bool closed_ = false;
};

}  // namespace tovrin
