// The speaker's own thread: every device call runs there, the caller times a tone from the moment
// the device began it, and a device that does not answer in time is given up for good without
// holding the caller longer than a limit.
#include "platform/sound/speaker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sound/deferred_speaker.h"
#include "support/driven_tone_clock.h"

namespace tovrin {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How long a test waits for what it expects before it fails: far longer than anything takes on
// a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(20);
// A limit that no test that does not test it ever reaches.
constexpr auto kNever = std::chrono::minutes(10);
constexpr SpeakerThread::Limits kNoLimits{kNever, kNever};
// How far a clock that runs only while it is read moves at each reading.
constexpr auto kStep = milliseconds(10);

// What the device and the silencer did, in order, shared with the device so that a thread left
// inside it can still finish safely after the test.
struct DeviceLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;  // the device calls, and "silenced", as they happened
  std::vector<std::thread::id> threads;
  std::vector<SteadyClock::time_point> begun;  // the clock when the device began each tone
  std::vector<SteadyClock::time_point> asked;  // the moments the caller asked for a stop at
  int pumps = 0;
  std::string hangIn;   // the call that blocks until released: "StartTone", "Pump", "Close"
  std::string throwIn;  // the call that throws, each time: "StartTone", "Pump", "Close"
  std::function<void()> onHang;  // called once the device hangs, before it waits
  bool released = false;
  bool hanging = false;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(entry);
    changed.notify_all();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Waits until what holds, at most the deadline; false when it never came to hold.
  template <typename Holds>
  bool WaitUntil(Holds holds) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, holds);
  }
  bool WaitUntilHanging() {
    return WaitUntil([this] { return hanging; });
  }
};

class LoggingDevice : public Speaker {
 public:
  explicit LoggingDevice(std::shared_ptr<DeviceLog> log, ToneClock clock = {})
      : log_(std::move(log)), clock_(std::move(clock)) {}

  void StartTone(double, Duration, ToneKind) override {
    Call("StartTone");
    sounding_ = true;
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->begun.push_back(ReadToneClock(clock_));
    log_->calls.push_back("begun");
    log_->changed.notify_all();
  }
  void StopTone() override {
    Call("StopTone");
    sounding_ = false;
  }
  void Close() override { Call("Close"); }
  void AskedAt(SteadyClock::time_point moment) override {
    std::lock_guard<std::mutex> lock(log_->mutex);
    log_->asked.push_back(moment);
  }
  std::optional<Duration> Pump() override {
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      ++log_->pumps;
      log_->changed.notify_all();
      if (sounding_ && log_->throwIn == "Pump") throw std::bad_alloc();
    }
    if (sounding_) Hang("Pump");
    if (!sounding_) return std::nullopt;
    return milliseconds(1);
  }

 private:
  void Call(const std::string& name) {
    {
      std::lock_guard<std::mutex> lock(log_->mutex);
      log_->calls.push_back(name);
      log_->threads.push_back(std::this_thread::get_id());
      log_->changed.notify_all();
      if (log_->throwIn == name) throw std::bad_alloc();
    }
    Hang(name);
  }
  // Blocks in the call named hangIn, once, until the test releases it.
  void Hang(const std::string& name) {
    std::unique_lock<std::mutex> lock(log_->mutex);
    if (log_->hangIn != name || log_->hanging) return;
    log_->hanging = true;
    if (log_->onHang) log_->onHang();
    log_->changed.notify_all();
    log_->changed.wait(lock, [this] { return log_->released; });
  }

  std::shared_ptr<DeviceLog> log_;
  ToneClock clock_;
  bool sounding_ = false;
};

// Counts the threads started, and says when their bodies have returned: from then on the
// device is never called again.
struct Starter {
  SpeakerThread::ThreadStarter Get() {
    return [this](std::function<void()> body) {
      ++started;
      return std::thread([this, body = std::move(body)] {
        body();
        std::lock_guard<std::mutex> lock(mutex);
        ++ended;
        changed.notify_all();
      });
    };
  }
  bool WaitUntilEnded() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, [this] { return ended == started; });
  }
  std::atomic<int> started{0};
  std::mutex mutex;
  std::condition_variable changed;
  int ended = 0;
};

// Counts the silences, and puts each in the device's log, where its order shows.
struct Silencer {
  explicit Silencer(std::shared_ptr<DeviceLog> log_ = {}) : log(std::move(log_)) {}
  std::function<void()> Get() {
    return [this] {
      ++silenced;
      if (log) log->Add("silenced");
    };
  }
  std::shared_ptr<DeviceLog> log;
  std::atomic<int> silenced{0};
};

// How long a call took.
template <typename Call>
SteadyClock::duration Timed(Call&& call) {
  const auto start = SteadyClock::now();
  call();
  return SteadyClock::now() - start;
}

// The device calls alone, without what the log says about them.
std::vector<std::string> DeviceCalls(const std::vector<std::string>& entries) {
  std::vector<std::string> calls;
  for (const std::string& entry : entries) {
    if (entry != "begun" && entry != "silenced") calls.push_back(entry);
  }
  return calls;
}

TEST(SpeakerThread, EveryDeviceCallRunsInOrderOnOneThreadOfItsOwn) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  Starter starter;
  Silencer silencer;
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log, clock.Reader()), starter.Get(),
                          silencer.Get(), kNoLimits, clock.Reader());
    speaker.StartTone(440.0, milliseconds(30), ToneKind::kNote);
    // The sounding tone is fed while the caller waits, not only once at its start.
    ASSERT_TRUE(log->WaitUntil([&] { return log->pumps >= 5; }));
    clock.Advance(milliseconds(30));
    speaker.StopTone();
    speaker.StartTone(800.0, milliseconds(10), ToneKind::kBeep);
    clock.Advance(milliseconds(10));
    speaker.StopTone();
    speaker.Close();
    speaker.StartTone(440.0, milliseconds(10), ToneKind::kNote);  // after Close: nothing
    EXPECT_FALSE(speaker.GivenUp());
  }
  EXPECT_EQ(starter.started, 1);
  EXPECT_EQ(silencer.silenced, 0);
  EXPECT_EQ(DeviceCalls(log->Calls()),
            (std::vector<std::string>{"StartTone", "StopTone", "StartTone", "StopTone", "Close"}));
  for (const std::thread::id thread : log->threads) {
    EXPECT_EQ(thread, log->threads.front());
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  // The device keeps the caller's moments for the stops, however late its thread comes to them.
  ASSERT_EQ(log->asked.size(), 2u);
  EXPECT_EQ(log->asked[0], DrivenToneClock::kStart + milliseconds(30));
  EXPECT_EQ(log->asked[1], DrivenToneClock::kStart + milliseconds(40));
}

TEST(SpeakerThread, ARunWithoutAToneStartsNoThread) {
  auto log = std::make_shared<DeviceLog>();
  Starter starter;
  SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get());
  speaker.StopTone();
  speaker.Close();
  EXPECT_EQ(starter.started, 0);
  EXPECT_EQ(log->Calls(), std::vector<std::string>{"Close"});
}

// The first note of a run, on a device that is slow to open: the caller waits until the device
// has begun the tone and times it from then, so the note is delayed by the opening, and lasts its
// whole length. The device opens only once the caller has stopped the tone, or after a while:
// a caller that did not wait stops a tone that has not yet begun.
TEST(SpeakerThread, ASlowOpenDelaysTheFirstNoteAndCostsItNothing) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
  const Duration note(437'500'000);
  const auto opening = milliseconds(120);
  {
    auto device = std::make_unique<DeferredSpeaker>([&]() -> std::unique_ptr<Speaker> {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, milliseconds(100), [&] { return stopped; });
      clock.Advance(opening);  // what the opening took, on the device's clock
      return std::make_unique<LoggingDevice>(log, clock.Reader());
    });
    SpeakerThread speaker(std::move(device), {}, {}, kNoLimits, clock.Reader());
    speaker.StartTone(440.0, note, ToneKind::kNote);
    clock.Advance(note);  // the caller's wait for the note, on the same clock
    speaker.StopTone();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
    }
    changed.notify_all();
    speaker.Close();
    EXPECT_FALSE(speaker.GivenUp());
  }
  ASSERT_EQ(log->begun.size(), 1u);
  ASSERT_EQ(log->asked.size(), 1u);
  EXPECT_EQ(log->begun[0], DrivenToneClock::kStart + opening) << "the note waited for the open";
  EXPECT_EQ(log->asked[0] - log->begun[0], note) << "and sounded its whole length";
}

// The device hangs in the tone's start (an open that never returns) while the start limit
// passes on the clock: the device is given up and silenced, and it is never called again, not
// even once the hanging call comes back.
TEST(SpeakerThread, ADeviceThatHasNotBegunTheToneWithinTheStartLimitIsGivenUpForGood) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  const auto limit = milliseconds(150);
  log->hangIn = "StartTone";
  log->onHang = [&] { clock.Advance(limit); };
  Starter starter;
  std::vector<DrivenToneClock::TimePoint> silences;
  {
    SpeakerThread speaker(
        std::make_unique<LoggingDevice>(log), starter.Get(),
        [&] { silences.push_back(clock.Now()); }, {limit, kNever}, clock.Reader());
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    EXPECT_TRUE(speaker.GivenUp());
    ASSERT_EQ(silences.size(), 1u);
    EXPECT_GE(silences[0], DrivenToneClock::kStart + limit) << "given up before the limit";
    // Not waited for again: with the clock standing still, any wait would be for ever.
    speaker.StopTone();
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    speaker.StopTone();
    speaker.Close();
  }  // destroyed while its thread is still inside the device
  log->Release();
  ASSERT_TRUE(starter.WaitUntilEnded());
  EXPECT_EQ(DeviceCalls(log->Calls()), std::vector<std::string>{"StartTone"});
  EXPECT_EQ(starter.started, 1);
}

// Without a clock of the caller's own, the limit is timed by the steady clock.
TEST(SpeakerThread, TheStartLimitRunsOnTheSteadyClockByDefault) {
  auto log = std::make_shared<DeviceLog>();
  log->hangIn = "StartTone";
  Starter starter;
  const auto limit = milliseconds(30);
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get(), {}, {limit, kNever});
    const auto took = Timed([&] { speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote); });
    EXPECT_GE(took, limit);
    EXPECT_LT(took, kDeadline);
    EXPECT_TRUE(speaker.GivenUp());
  }
  log->Release();
  ASSERT_TRUE(starter.WaitUntilEnded());
}

// A device that begins the tone only after it was given up (an open that came back late) is
// silenced once more, after it began: the first silence came before there was a tone to stop.
TEST(SpeakerThread, ADeviceThatBeginsTheToneAfterItWasGivenUpIsSilencedThen) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  const auto limit = milliseconds(150);
  log->hangIn = "StartTone";
  log->onHang = [&] { clock.Advance(limit); };
  Starter starter;
  Silencer silencer(log);
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get(), silencer.Get(),
                          {limit, kNever}, clock.Reader());
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    ASSERT_TRUE(speaker.GivenUp());
    log->Release();
    ASSERT_TRUE(starter.WaitUntilEnded());
  }
  EXPECT_EQ(log->Calls(), (std::vector<std::string>{"StartTone", "silenced", "begun", "silenced"}));
}

// The device takes the tone's start but hangs while it is fed (a reader that stops reading):
// that tone ends on time, and the next tone, which the device cannot begin, gives it up after
// the start limit.
TEST(SpeakerThread, AFeedThatHangsHoldsUpNoMoreThanTheStartLimit) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  const auto limit = milliseconds(150);
  log->hangIn = "Pump";
  Starter starter;
  std::vector<DrivenToneClock::TimePoint> silences;
  {
    SpeakerThread speaker(
        std::make_unique<LoggingDevice>(log), starter.Get(),
        [&] { silences.push_back(clock.Now()); }, {limit, kNever}, clock.Reader());
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    ASSERT_FALSE(speaker.GivenUp());
    ASSERT_TRUE(log->WaitUntilHanging());
    speaker.StopTone();
    EXPECT_FALSE(speaker.GivenUp()) << "the device had begun the tone";
    // From here on the clock runs as the caller watches it.
    clock.StepOnEachReading(kStep);
    const auto waitFrom = clock.Now();
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    EXPECT_TRUE(speaker.GivenUp());
    ASSERT_EQ(silences.size(), 1u);
    EXPECT_GE(silences[0] - waitFrom, limit);
    EXPECT_LE(silences[0] - waitFrom, limit + 3 * kStep) << "waited past the limit";
    speaker.StopTone();
    speaker.Close();
  }
  log->Release();
  ASSERT_TRUE(starter.WaitUntilEnded());
  EXPECT_EQ(DeviceCalls(log->Calls()), std::vector<std::string>{"StartTone"});
  EXPECT_EQ(silences.size(), 1u);
}

// A close that never comes back is waited for the close limit, no longer.
TEST(SpeakerThread, ACloseThatHangsIsGivenUpAfterTheLimit) {
  auto log = std::make_shared<DeviceLog>();
  DrivenToneClock clock;
  const auto limit = milliseconds(500);
  log->hangIn = "Close";
  log->onHang = [&] { clock.StepOnEachReading(kStep); };
  Starter starter;
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get(), {}, {kNever, limit},
                          clock.Reader());
    speaker.StartTone(440.0, milliseconds(10), ToneKind::kNote);
    speaker.StopTone();
    const auto closeFrom = clock.Now();
    speaker.Close();
    const auto waited = clock.Now() - closeFrom;
    EXPECT_GE(waited, limit);
    EXPECT_LE(waited, limit + 3 * kStep) << "waited past the limit";
    EXPECT_TRUE(speaker.GivenUp());
  }
  log->Release();
  ASSERT_TRUE(starter.WaitUntilEnded());
  EXPECT_EQ(DeviceCalls(log->Calls()),
            (std::vector<std::string>{"StartTone", "StopTone", "Close"}));
}

// A device call that throws ends neither the process nor the run: the device is silenced, never
// called again, and given up without the close limit.
TEST(SpeakerThread, ADeviceThatThrowsIsSilencedAndGivenUp) {
  const struct {
    const char* throwIn;
    std::vector<std::string> calls;  // what the device saw
  } cases[] = {
      {"StartTone", {"StartTone"}},
      {"Pump", {"StartTone"}},
      {"Close", {"StartTone", "StopTone", "StartTone", "StopTone", "Close"}},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<DeviceLog>();
    log->throwIn = c.throwIn;
    Silencer silencer;
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), {}, silencer.Get(), kNoLimits);
    EXPECT_LT(Timed([&] {
                for (int tone = 0; tone < 2; ++tone) {
                  speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
                  speaker.StopTone();
                }
                speaker.Close();
              }),
              kDeadline)
        << c.throwIn;
    EXPECT_GE(silencer.silenced, 1) << c.throwIn;
    EXPECT_EQ(DeviceCalls(log->Calls()), c.calls) << c.throwIn;
  }
}

TEST(SpeakerThread, NoThreadToBeHadIsSilenceWithoutADeviceCall) {
  auto log = std::make_shared<DeviceLog>();
  SpeakerThread speaker(
      std::make_unique<LoggingDevice>(log), [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  speaker.StartTone(440.0, milliseconds(10), ToneKind::kNote);
  speaker.StopTone();
  speaker.Close();
  EXPECT_TRUE(speaker.GivenUp());
  EXPECT_TRUE(log->Calls().empty());
}

}  // namespace
}  // namespace tovrin
