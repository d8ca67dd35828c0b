/*
 * Exercises the wrappers for threads, locks and shared libraries against the real system. The
 * thread and library objects start out empty, and waiting, looking up or unloading fails in that
 * state and again once the thread is joined or the library unloaded. The error variables start at
 * -1, so one left alone can be told from one set to 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "foundation/utils/native_critical_section.h"
#include "foundation/utils/native_library.h"
#include "foundation/utils/native_thread.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace FNXUtils;

TEST(NativeThread, IsJoinedOnceEvenWhenItsFunctionThrows) {
  NativeThread thread;
  int error = -1;
  EXPECT_FALSE(thread.createNativeThread(nullptr, nullptr));
  EXPECT_FALSE(thread.waitForFinish(&error));
  EXPECT_EQ(error, -1);

  bool ran = false;
  pthread_t handle = 0;
  const auto body = [](void* flag) {
    *static_cast<bool*>(flag) = true;
    // An exception that left the thread's function would end the process; here the wait still
    // succeeds and reports 0.
    throw std::runtime_error("stays in the thread");
  };
  ASSERT_TRUE(thread.createNativeThread(body, &ran, &handle));
  EXPECT_EQ(handle, thread.getHandle());
  EXPECT_TRUE(thread.waitForFinish(&error));
  EXPECT_TRUE(ran);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(thread.waitForFinish(&error));
}

TEST(NativeThread, ACancelledThreadUnwinds) {
  // The destructor sets the flag only if cancelling unwinds the thread's stack.
  struct SetWhenUnwound {
    std::atomic<bool>* flag;
    ~SetWhenUnwound() { *flag = true; }
  };
  const auto body = [](void* flag) {
    const SetWhenUnwound guard{static_cast<std::atomic<bool>*>(flag)};
    while (true) pthread_testcancel();
  };
  std::atomic<bool> unwound = false;
  NativeThread thread;
  ASSERT_TRUE(thread.createNativeThread(body, &unwound));
  int error = -1;
  EXPECT_TRUE(thread.waitForFinish(&error, true));
  EXPECT_EQ(error, -1);
  EXPECT_EQ(thread.getHandle(), 0);
  EXPECT_TRUE(test::eventually([&] { return unwound.load(); }));
}

TEST(NativeCriticalSection, ExcludesOtherThreadsAndNestsWhenNamed) {
  // The unnamed section is entered once per round, the named one twice to show that it nests.
  for (const auto& [name, depth] : {std::pair("", 1), std::pair("named", 2)}) {
    NativeCriticalSection section(name);
    int count = 0;
    const auto work = [&, levels = depth] {
      for (int round = 0; round < 10'000; ++round) {
        for (int i = 0; i < levels; ++i) section.enter();
        // A plain int: without exclusion the two threads could lose updates and miss 20,000.
        ++count;
        for (int i = 0; i < levels; ++i) section.leave();
      }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(count, 20'000);
  }
}

TEST(NativeLibrary, KeepsItsFirstLibraryUntilUnloaded) {
  NativeLibrary library;
  EXPECT_FALSE(library.loadLibraryWithPath(""));
  EXPECT_EQ(library.getMethodHandle("/no/such/library.so", "cos"), nullptr);
  // malloc exists in the process, but nothing is found while no library is loaded.
  EXPECT_EQ(library.getMethodHandle("malloc"), nullptr);
  EXPECT_FALSE(library.unloadLibrary());

  const auto cosine = reinterpret_cast<double (*)(double)>(library.getMethodHandle("libm.so.6", "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0), 1);
  // Reports success yet keeps libm, so zlib's inflate is not found.
  EXPECT_TRUE(library.loadLibraryWithPath("libz.so.1"));
  EXPECT_EQ(library.getMethodHandle("inflate"), nullptr);
  EXPECT_TRUE(library.unloadLibrary());
  EXPECT_FALSE(library.isLoaded());
}

}  // namespace
}  // namespace miravel
