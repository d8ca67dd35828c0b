#include "platform/locks/platform_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/sandbox.h"

namespace miravel {
namespace {

TEST(PlatformLock, IsRecursiveAndKeepsOtherThreadsOut) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  PlatformLock lock;
  int count = 0;
  const auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::lock_guard outer(lock);
      const int before = count;
      { const std::lock_guard inner(lock); }
      count = before + 1;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work);
  }
  EXPECT_EQ(count, kThreads * kRounds);
}

TEST(PlatformLock, EndsTheProcessWhenMisused) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the sanitizer reports the misuse first";
#endif
  PlatformLock lock;
  const auto freeWithoutHolding = [&] {
    lock.freeLock();
    return 0;
  };
  const auto deleteWhileHolding = [&] {
    lock.acquireLock();
    lock.deleteLock();
    return 0;
  };
  EXPECT_EQ(test::inChildProcess(freeWithoutHolding), 256 - 23);
  EXPECT_EQ(test::inChildProcess(deleteWhileHolding), 256 - 24);
}

}  // namespace
}  // namespace miravel
