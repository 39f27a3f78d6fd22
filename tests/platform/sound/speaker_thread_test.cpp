// The speaker's own thread: every device call runs there, and a device that does not answer in
// time is given up for good without ever holding the caller.
#include "platform/sound/speaker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// What the device saw, shared with the device so that a thread left inside it can still finish
// safely after the test.
struct DeviceLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  std::vector<SteadyClock::time_point> asked;  // the moments the caller asked at
  int pumps = 0;
  std::string hangIn;   // the call that blocks until released: "StartTone", "Pump", "Close"
  std::string throwIn;  // the call that throws, each time: "StartTone", "Pump", "Close"
  bool released = false;
  bool hanging = false;

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  bool WaitUntilHanging() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [this] { return hanging; });
  }
};

class LoggingDevice : public Speaker {
 public:
  explicit LoggingDevice(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}

  void StartTone(double, Duration, ToneKind) override {
    Call("StartTone");
    sounding_ = true;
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
      if (log_->throwIn == name) throw std::bad_alloc();
    }
    Hang(name);
  }
  // Blocks in the call named hangIn, once, until the test releases it.
  void Hang(const std::string& name) {
    std::unique_lock<std::mutex> lock(log_->mutex);
    if (log_->hangIn != name || log_->hanging) return;
    log_->hanging = true;
    log_->changed.notify_all();
    log_->changed.wait(lock, [this] { return log_->released; });
  }

  std::shared_ptr<DeviceLog> log_;
  bool sounding_ = false;
};

// Counts the threads started.
struct Starter {
  SpeakerThread::ThreadStarter Get() {
    return [this](std::function<void()> body) {
      ++started;
      return std::thread(std::move(body));
    };
  }
  std::atomic<int> started{0};
};

struct Silencer {
  std::function<void()> Get() {
    return [this] { ++silenced; };
  }
  std::atomic<int> silenced{0};
};

// How long a call took.
template <typename Call>
SteadyClock::duration Timed(Call&& call) {
  const auto start = SteadyClock::now();
  call();
  return SteadyClock::now() - start;
}

TEST(SpeakerThread, EveryDeviceCallRunsInOrderOnOneThreadOfItsOwn) {
  auto log = std::make_shared<DeviceLog>();
  Starter starter;
  Silencer silencer;
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get(), silencer.Get());
    const auto before = SteadyClock::now();
    speaker.StartTone(440.0, milliseconds(30), ToneKind::kNote);
    const auto after = SteadyClock::now();
    std::this_thread::sleep_for(milliseconds(30));
    speaker.StopTone();
    std::this_thread::sleep_for(milliseconds(5));
    {
      // The device keeps the caller's moments, however late its thread comes to them.
      std::lock_guard<std::mutex> lock(log->mutex);
      ASSERT_EQ(log->asked.size(), 2u);
      EXPECT_GE(log->asked[0], before);
      EXPECT_LE(log->asked[0], after);
      EXPECT_GE(log->asked[1] - log->asked[0], milliseconds(30));
    }
    speaker.StartTone(800.0, milliseconds(10), ToneKind::kBeep);
    std::this_thread::sleep_for(milliseconds(10));
    speaker.StopTone();
    speaker.Close();
    speaker.StartTone(440.0, milliseconds(10), ToneKind::kNote);  // after Close: nothing
    EXPECT_FALSE(speaker.GivenUp());
  }
  EXPECT_EQ(starter.started, 1);
  EXPECT_EQ(silencer.silenced, 0);
  EXPECT_EQ(log->Calls(),
            (std::vector<std::string>{"StartTone", "StopTone", "StartTone", "StopTone", "Close"}));
  for (const std::thread::id thread : log->threads) {
    EXPECT_EQ(thread, log->threads.front());
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  // The sounding tone was fed while the caller waited, not only once at its start.
  EXPECT_GE(log->pumps, 5);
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

// The device hangs in the tone's start (an open that never returns): the caller is never held,
// the device is given up at the tone's end and silenced, and it is never called again, not even
// once the hanging call comes back.
TEST(SpeakerThread, ADeviceThatHasNotBegunTheToneByItsEndIsGivenUpForGood) {
  auto log = std::make_shared<DeviceLog>();
  log->hangIn = "StartTone";
  Starter starter;
  Silencer silencer;
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), starter.Get(), silencer.Get());
    EXPECT_LT(Timed([&] { speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote); }),
              milliseconds(500));
    ASSERT_TRUE(log->WaitUntilHanging());
    EXPECT_LT(Timed([&] { speaker.StopTone(); }), milliseconds(500));
    EXPECT_TRUE(speaker.GivenUp());
    EXPECT_GE(silencer.silenced, 1);
    EXPECT_LT(Timed([&] {
                speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
                speaker.StopTone();
                speaker.Close();
              }),
              milliseconds(500));
  }  // destroyed while its thread is still inside the device
  log->Release();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(log->Calls(), std::vector<std::string>{"StartTone"});
  EXPECT_EQ(starter.started, 1);
}

// The device takes the tone's start but hangs while it is fed (a reader that stops reading):
// that tone ends on time, and the next tone, which the device cannot begin, gives it up.
TEST(SpeakerThread, AFeedThatHangsHoldsUpNoMoreThanTheNextTone) {
  auto log = std::make_shared<DeviceLog>();
  log->hangIn = "Pump";
  Silencer silencer;
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), {}, silencer.Get());
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    ASSERT_TRUE(log->WaitUntilHanging());
    speaker.StopTone();
    EXPECT_FALSE(speaker.GivenUp()) << "the device had begun the tone";
    speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
    std::this_thread::sleep_for(milliseconds(20));
    speaker.StopTone();
    EXPECT_TRUE(speaker.GivenUp());
    EXPECT_LT(Timed([&] { speaker.Close(); }), milliseconds(100));
  }
  log->Release();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(log->Calls(), std::vector<std::string>{"StartTone"});
  EXPECT_EQ(silencer.silenced, 1);
}

// A close that never comes back is waited for the close limit, no longer.
TEST(SpeakerThread, ACloseThatHangsIsGivenUpAfterTheLimit) {
  auto log = std::make_shared<DeviceLog>();
  log->hangIn = "Close";
  {
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), {}, {}, milliseconds(50));
    speaker.StartTone(440.0, milliseconds(10), ToneKind::kNote);
    std::this_thread::sleep_for(milliseconds(10));
    speaker.StopTone();
    const auto took = Timed([&] { speaker.Close(); });
    EXPECT_GE(took, milliseconds(50));
    EXPECT_LT(took, milliseconds(1000));
    EXPECT_TRUE(speaker.GivenUp());
  }
  log->Release();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(log->Calls(), (std::vector<std::string>{"StartTone", "StopTone", "Close"}));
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
    SpeakerThread speaker(std::make_unique<LoggingDevice>(log), {}, silencer.Get(),
                          std::chrono::seconds(5));
    EXPECT_LT(Timed([&] {
                for (int tone = 0; tone < 2; ++tone) {
                  speaker.StartTone(440.0, milliseconds(20), ToneKind::kNote);
                  std::this_thread::sleep_for(milliseconds(20));
                  speaker.StopTone();
                }
                speaker.Close();
              }),
              milliseconds(1000))
        << c.throwIn;
    EXPECT_GE(silencer.silenced, 1) << c.throwIn;
    EXPECT_EQ(log->Calls(), c.calls) << c.throwIn;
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
