#include "platform/windows/deletion_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tovrin {
namespace {

// In a child process: once held off, deletions never begin again in this process.
TEST(DeletionGuardDeathTest, TheProcessIsLetGoOnlyOnceTheDeletionUnderWayHasReturned) {
  EXPECT_EXIT(
      {
        std::atomic<bool> letGo{false};
        std::thread ending;
        {
          DeletionUnderWay deleting;
          ending = std::thread([&] {
            HoldOffDeletions();
            letGo = true;
          });
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (letGo) std::_Exit(1);  // let go in the middle of a deletion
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
