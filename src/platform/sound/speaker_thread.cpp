#include "platform/sound/speaker_thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

struct Command {
  enum class Kind { kStart, kStop, kClose } kind = Kind::kStop;
  double hz = 0.0;
  Duration length{0};
  ToneKind tone = ToneKind::kNote;
  std::chrono::steady_clock::time_point asked{};  // for a stop: when the caller asked for it
};

}  // namespace

// What the caller and the thread share. The thread holds it for as long as it runs, so a thread
// left inside a device call never outlives what it reads.
struct SpeakerThread::State {
  State(std::unique_ptr<Speaker> device, std::function<void()> silencer)
      : backend(std::move(device)), silence(std::move(silencer)) {}
  ~State() {
    // A device given up is never called again, not even by its destructor: it stays as it is
    // until the process ends, held where the leak checker sees it held.
    if (abandoned && backend) KeepUntilTheEnd(std::move(backend));
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  static void KeepUntilTheEnd(std::unique_ptr<Speaker> device) {
    static std::mutex keptMutex;
    static auto* kept = new std::vector<std::unique_ptr<Speaker>>;
    std::lock_guard<std::mutex> lock(keptMutex);
    kept->push_back(std::move(device));
  }

  void Silence() {
    if (silence) silence();
  }

  std::unique_ptr<Speaker> backend;
  std::function<void()> silence;

  std::mutex mutex;                  // guards everything below
  std::condition_variable work;      // the thread waits here for commands
  std::condition_variable answered;  // the caller waits here for a tone's start or the close
  std::deque<Command> commands;
  std::uint64_t startsAnswered = 0;  // tone starts the device has returned from
  bool abandoned = false;            // given up: the thread calls the device no more
  bool closeDone = false;

  // The thread's body. A device that throws is silenced and never called again; the caller
  // gives it up at the next tone, and its close does not wait.
  void RunGuarded() {
    try {
      Run();
    } catch (...) {
      Silence();
      {
        std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        closeDone = true;
      }
      answered.notify_all();
    }
  }

  // Runs commands, and keeps a sounding tone fed when the device asks to be.
  void Run() {
    std::optional<Duration> pumpIn;
    for (;;) {
      Command command;
      bool pumpNow = false;
      {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [this] { return abandoned || !commands.empty(); };
        if (pumpIn) {
          pumpNow = !work.wait_for(lock, *pumpIn, ready);
        } else {
          work.wait(lock, ready);
        }
        if (abandoned) return;
        if (!pumpNow) {
          command = commands.front();
          commands.pop_front();
        }
      }
      if (pumpNow) {
        pumpIn = backend->Pump();
        if (Abandoned()) return;
        continue;
      }
      switch (command.kind) {
        case Command::Kind::kStart: {
          backend->StartTone(command.hz, command.length, command.tone);
          bool late;
          {
            std::lock_guard<std::mutex> lock(mutex);
            ++startsAnswered;
            late = abandoned;
          }
          answered.notify_all();
          if (late) {
            // Given up while it started the tone: the tone may have begun after the silence.
            Silence();
            return;
          }
          break;
        }
        case Command::Kind::kStop:
          backend->AskedAt(command.asked);
          backend->StopTone();
          break;
        case Command::Kind::kClose:
          backend->Close();
          {
            std::lock_guard<std::mutex> lock(mutex);
            closeDone = true;
          }
          answered.notify_all();
          return;
      }
      if (Abandoned()) return;
      pumpIn = backend->Pump();
    }
  }

  bool Abandoned() {
    std::lock_guard<std::mutex> lock(mutex);
    return abandoned;
  }
};

SpeakerThread::SpeakerThread(std::unique_ptr<Speaker> backend, ThreadStarter start,
                             std::function<void()> silence, Limits limits, ToneClock clock)
    : state_(std::make_shared<State>(std::move(backend), std::move(silence))),
      start_(std::move(start)),
      limits_(limits),
      clock_(std::move(clock)) {}

SpeakerThread::~SpeakerThread() {
  Close();
  // A thread still inside the device after the close limit was let go by GiveUp.
  if (thread_.joinable()) thread_.join();
}

void SpeakerThread::StartTone(double hz, Duration length, ToneKind kind) {
  if (closed_ || givenUp_) return;
  if (!started_) {
    started_ = true;
    std::function<void()> body = [state = state_] { state->RunGuarded(); };
    try {
      thread_ = start_ ? start_(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error&) {
    }
    if (!thread_.joinable()) {
      // No thread to be had: silence for the rest of the run, and no device call.
      givenUp_ = true;
      return;
    }
  }
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->commands.push_back({Command::Kind::kStart, hz, length, kind});
  const std::uint64_t posted = ++startsPosted_;
  state_->work.notify_one();
  // The caller times the tone from the moment the device has begun it.
  const bool begun =
      WaitFor(lock, limits_.start, [&] { return state_->startsAnswered >= posted; }) &&
      !state_->abandoned;
  if (begun) return;
  state_->abandoned = true;
  lock.unlock();
  state_->work.notify_one();
  GiveUp();
}

void SpeakerThread::StopTone() {
  if (closed_ || givenUp_ || !started_) return;
  const std::chrono::steady_clock::time_point asked = ReadToneClock(clock_);
  bool thrown;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Only a device that threw since its tone began is given up here.
    thrown = state_->abandoned;
    if (!thrown)
      state_->commands.push_back({Command::Kind::kStop, 0.0, Duration{0}, ToneKind::kNote, asked});
  }
  if (thrown) {
    GiveUp();
    return;
  }
  state_->work.notify_one();
}

void SpeakerThread::Close() {
  if (closed_) return;
  closed_ = true;
  if (givenUp_) return;
  if (!started_) {
    state_->backend->Close();
    return;
  }
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->commands.push_back({Command::Kind::kClose});
  state_->work.notify_one();
  if (WaitFor(lock, limits_.close, [this] { return state_->closeDone; })) {
    lock.unlock();
    thread_.join();
    return;
  }
  state_->abandoned = true;
  lock.unlock();
  GiveUp();
}

bool SpeakerThread::WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
                            const std::function<bool()>& done) {
  using SteadyClock = std::chrono::steady_clock;
  // A clock of the caller's own may move at any moment: it is read again every few milliseconds.
  constexpr SteadyClock::duration kLookAgain = std::chrono::milliseconds(2);
  const SteadyClock::time_point deadline = ReadToneClock(clock_) + limit;
  for (;;) {
    if (done()) return true;
    if (state_->abandoned) return false;
    const SteadyClock::time_point now = ReadToneClock(clock_);
    if (now >= deadline) return false;
    const SteadyClock::duration left = deadline - now;
    state_->answered.wait_for(lock, clock_ ? std::min(left, kLookAgain) : left);
  }
}

void SpeakerThread::GiveUp() {
  givenUp_ = true;
  state_->Silence();
  // Left inside the device: never joined, and no longer joinable, so nothing waits for it.
  if (thread_.joinable()) thread_.detach();
}

}  // namespace tovrin
