#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <list>
#include <thread>

#include "os/descriptor.h"
#include "platform/locks/binary_semaphore.h"
#include "platform/locks/deployment_lock.h"
#include "platform/locks/semaphore_lock.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

// Not the real lock's id, so that the tests can remove the semaphore.
constexpr int kTestId = 0x5A;

// The way another program finds a set; -1 when there is none.
int setAt(const std::string& folder, int projectId) { return semget(ftok(folder.c_str(), projectId), 0, 0); }

// A process that tries for the deployment lock once `start` is closed, and then keeps whatever it got.
class Rival {
 public:
  explicit Rival(os::Pipe& start) : report_(std::move(*os::makePipe())), pid_(fork()) {
    if (pid_ != 0) return;
    start.writeEnd.close();
    start.readEnd.readToEnd();
    WSPSystemLevelDeploymentLock lock(kTestId);
    report_.writeEnd.write(lock.AcquireLock() ? "y" : "n");
    for (;;) pause();
  }
  Rival(const Rival&) = delete;
  ~Rival() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  bool won() const {
    char answer = 0;
    report_.readEnd.read(&answer, 1);
    return answer == 'y';
  }

 private:
  os::Pipe report_;
  pid_t pid_;
};

class DeploymentLock : public testing::Test {
 protected:
  DeploymentLock() { removeSet(); }
  ~DeploymentLock() override { removeSet(); }
  static void removeSet() { semctl(setAt("/tmp", kTestId), 0, IPC_RMID); }

  test::MachineLock machine;
  WSPSystemLevelDeploymentLock first{kTestId};
  WSPSystemLevelDeploymentLock second{kTestId};
};

TEST_F(DeploymentLock, HasOneHolderAndTheValuesThatOtherProgramsExpect) {
  EXPECT_FALSE(first.isLocked2());
  EXPECT_TRUE(first.waitUntilReleased());
  ASSERT_EQ(setAt("/tmp", kTestId), -1) << "looking must not create the set";

  ASSERT_TRUE(first.AcquireLock());
  EXPECT_TRUE(first.AcquireLock());
  EXPECT_TRUE(first.isLocked());
  EXPECT_FALSE(first.waitUntilReleased());
  EXPECT_TRUE(second.releaseLock());
  EXPECT_FALSE(second.AcquireLock());
  EXPECT_TRUE(second.isLocked());
  EXPECT_TRUE(second.isLocked2());
  EXPECT_EQ(semctl(setAt("/tmp", kTestId), 0, GETVAL), 0);

  EXPECT_TRUE(first.releaseLock());
  EXPECT_FALSE(second.isLocked());
  EXPECT_TRUE(WSPSystemLevelDeploymentLock(kTestId).AcquireLock());
  EXPECT_EQ(semctl(setAt("/tmp", kTestId), 0, GETVAL), 1);
}

TEST_F(DeploymentLock, GoesToExactlyOneOfRacingProcessesAndIsFreedWhenThatIsKilled) {
  constexpr int kRounds = 5;
  constexpr int kRivals = 6;
  for (int round = 0; round < kRounds; ++round) {
    removeSet();
    os::Pipe start = std::move(*os::makePipe());
    std::list<Rival> rivals;
    for (int i = 0; i < kRivals; ++i) rivals.emplace_back(start);
    start.writeEnd.close();

    rivals.remove_if([](const Rival& rival) { return !rival.won(); });
    ASSERT_EQ(rivals.size(), 1U);
    EXPECT_FALSE(first.AcquireLock());
    rivals.clear();
    EXPECT_FALSE(first.isLocked2());
    EXPECT_EQ(semctl(setAt("/tmp", kTestId), 0, GETVAL), 1);
  }
}

TEST_F(DeploymentLock, CanBeWaitedForWithoutBeingKept) {
  ASSERT_TRUE(first.AcquireLock());
  std::jthread waiter([&] { EXPECT_TRUE(second.waitUntilReleased()); });
  EXPECT_TRUE(test::eventually([] { return semctl(setAt("/tmp", kTestId), 0, GETNCNT) == 1; }));
  first.releaseLock();
  waiter.join();
  EXPECT_FALSE(first.isLocked2());
}

// Both of these key a set on their own home folder, and two folders can give one key: they take turns.
TEST(SemaphoreLock, CountsSlotsGivesAllBackAndGoesWithItsLastUser) {
  const test::MachineLock machine;
  {
    WSPSemaphoreLock watcher(kTestId, 2, WSPSemaphoreLock::kUserLock);
    EXPECT_FALSE(watcher.isLocked());
    {
      WSPSemaphoreLock holder(kTestId, 2, WSPSemaphoreLock::kUserLock);
      EXPECT_TRUE(holder.AcquireLock());
      EXPECT_TRUE(watcher.isLocked());
      EXPECT_TRUE(holder.AcquireLock());
      EXPECT_FALSE(watcher.AcquireLock());
      EXPECT_TRUE(holder.releaseLock());
      EXPECT_EQ(watcher.getCurrentLockCount(), 2);
      EXPECT_TRUE(holder.AcquireLock());
    }
    EXPECT_EQ(watcher.getCurrentLockCount(), 2);
    EXPECT_NE(setAt(test::homePath(), kTestId), -1);
  }
  EXPECT_EQ(setAt(test::homePath(), kTestId), -1);
}

TEST(SemaphoreLock, IsNotLockedWhenItsSetIsOutOfReach) {
  const test::MachineLock machine;
  WSPSemaphoreLock removed(kTestId, 2, WSPSemaphoreLock::kUserLock);
  semctl(setAt(test::homePath(), kTestId), 0, IPC_RMID);
  EXPECT_FALSE(removed.isLocked());

  test::setVariable("HOME", test::scratchPath("missing"));
  WSPSemaphoreLock homeless(kTestId, 2, WSPSemaphoreLock::kUserLock);
  EXPECT_FALSE(homeless.AcquireLock());
  EXPECT_FALSE(homeless.isLocked());
  EXPECT_FALSE(WSPLoggingBufferOperationFlag().createFlag());
}

TEST(BinarySemaphore, IsSharedWithTheFileFlagAndGoesWithItsLastUser) {
  WSPLoggingFileOperationFlag fileFlag;
  WSPLoggingBufferOperationFlag bufferFlag;
  WSPBinarySemaphore same;
  ASSERT_TRUE(fileFlag.createFlag() && bufferFlag.createFlag());
  ASSERT_TRUE(same.create(test::homePath().c_str(), kFileOperationFlagId));

  EXPECT_TRUE(bufferFlag.startBufferOperation());
  EXPECT_EQ(same.getCount(), 1);
  EXPECT_TRUE(fileFlag.startFileOperation());
  EXPECT_FALSE(same.signal());

  std::jthread waiter([&] { EXPECT_TRUE(same.tryWait()); });
  const int set = setAt(test::homePath(), kFileOperationFlagId);
  EXPECT_TRUE(test::eventually([&] { return semctl(set, 1, GETNCNT) == 1; }));
  EXPECT_TRUE(fileFlag.endFileOperation());
  waiter.join();
  EXPECT_EQ(same.getCount(), 0);

  EXPECT_TRUE(same.finalize());
  EXPECT_EQ(semctl(set, 1, GETVAL), 1);
  EXPECT_TRUE(fileFlag.finalizeFlag());
  EXPECT_EQ(setAt(test::homePath(), kFileOperationFlagId), -1);
}

}  // namespace
}  // namespace miravel
