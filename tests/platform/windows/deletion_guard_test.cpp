#include "platform/windows/deletion_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tovrin {
namespace {

// In a child process: once held off, deletions never begin again in this process. The ending
// thread says itself whether it was let go while the deletion was under way, so that nothing
// here depends on how fast the machine is: the deletion is only held for a while after the
// thread began to wait, to give a wrong return its chance.
TEST(DeletionGuardDeathTest, TheProcessIsLetGoOnlyOnceTheDeletionUnderWayHasReturned) {
  EXPECT_EXIT(
      {
        std::atomic<bool> underWay{true};
        std::atomic<bool> waiting{false};
        std::atomic<bool> letGo{false};
        std::thread ending;
        {
          DeletionUnderWay deleting;
          ending = std::thread([&] {
            waiting = true;
            HoldOffDeletions();
            if (underWay) std::_Exit(1);  // let go in the middle of a deletion
            letGo = true;
          });
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!waiting && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          underWay = false;
        }
        ending.join();
        std::_Exit(letGo ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DeletionGuardTest, DeletionsFollowOneAnother) {
  for (int i = 0; i < 3; ++i) DeletionUnderWay deleting;
}

}  // namespace
}  // namespace tovrin
