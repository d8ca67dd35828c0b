#include <gmock/gmock.h>

#include <future>

#include "platform/locks/deployment_lock.h"
#include "probe_session.h"
#include "sessions/vkm_global_data.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using test::ProbeSession;
using testing::ElementsAre;
using testing::IsEmpty;

class DeploymentLock : public testing::Test {
 protected:
  void SetUp() override { os::setClockSpeed(100); }
  void TearDown() override { global.closeAllSessions(); }

  ProbeSession& open() {
    const auto session = ProbeSession::open(host);
    session->work = [self = session.get()] { self->acquireDeployementLock(Arguments("")); };
    global.sessions().addSession(session);
    sessions.push_back(session);
    return *session;
  }

  // Asks on another thread, and returns when the request stands in line.
  std::shared_future<void> ask(ProbeSession& session) {
    const size_t before = global.deploymentLock().waiting();
    requests.push_back(std::async(std::launch::async, [&] { session.run(); }).share());
    EXPECT_TRUE(test::eventually([&] { return global.deploymentLock().waiting() > before; }));
    return requests.back();
  }

  // The keys that were told they have the lock, in order.
  std::vector<std::string> served() const {
    std::vector<std::string> keys;
    for (const MessageObject& message : host.sent()) {
      EXPECT_EQ(message.message, "DeploymentLockUpdate");
      keys.push_back(test::Document{message.xmlData}.text("/output/SessionKey"));
    }
    return keys;
  }

  test::MachineLock machine;
  VKMGlobalData& global = *VKMGlobalData::getInstance();
  test::ProbeHost host;
  std::vector<std::shared_ptr<ProbeSession>> sessions;
  std::vector<std::shared_future<void>> requests;
};

TEST_F(DeploymentLock, ServesTheLiveSessionsInOrderWhoeverCloses) {
  ProbeSession &holder = open(), &firstToClose = open(), &second = open(), &closedInLine = open(), &third = open();
  holder.run();
  const auto firstWait = ask(firstToClose);
  const auto secondWait = ask(second);
  const auto closedWait = ask(closedInLine);
  const auto thirdWait = ask(third);
  closedInLine.closeSession();
  firstToClose.closeSession();
  closedWait.wait();
  firstWait.wait();
  EXPECT_THAT(served(), ElementsAre(holder.key()));

  holder.releaseDeploymentLock();
  secondWait.wait();
  EXPECT_TRUE(second.holdsDeploymentLock());
  EXPECT_EQ(thirdWait.wait_for(os::realDuration(5s)), std::future_status::timeout);
  second.closeSession();
  thirdWait.wait();
  EXPECT_THAT(served(), ElementsAre(holder.key(), second.key(), third.key()));
  third.releaseDeploymentLock();
  EXPECT_FALSE(NativeSession::isDeploymentWorkflowGoingOn());
}

TEST_F(DeploymentLock, AHolderThatAsksAgainDoesNotWaitForItselfOrTheLine) {
  ProbeSession &holder = open(), &other = open();
  holder.run();
  ask(other);
  holder.run();
  other.releaseDeploymentLock();
  EXPECT_THAT(served(), ElementsAre(holder.key(), holder.key()));
  EXPECT_TRUE(holder.holdsDeploymentLock());
}

TEST_F(DeploymentLock, WaitsForEitherLockOfAnotherProgram) {
  for (const int id : {kDeploymentLockId, kOtherDeploymentLockId}) {
    WSPSystemLevelDeploymentLock theirs(id);
    ASSERT_TRUE(theirs.AcquireLock());
    ProbeSession& session = open();
    const auto request = ask(session);
    EXPECT_EQ(request.wait_for(os::realDuration(5s)), std::future_status::timeout);
    EXPECT_FALSE(session.holdsDeploymentLock());
    theirs.releaseLock();
    request.wait();
    EXPECT_TRUE(session.holdsDeploymentLock());
    session.closeSession();
  }
}

TEST_F(DeploymentLock, AReleaseEndsTheWaitOfTheFirstInLineButNotOfTheNext) {
  WSPSystemLevelDeploymentLock theirs(kDeploymentLockId);
  ASSERT_TRUE(theirs.AcquireLock());
  ProbeSession &first = open(), &next = open();
  const auto firstWait = ask(first);
  const auto nextWait = ask(next);
  next.releaseDeploymentLock();
  first.releaseDeploymentLock();
  firstWait.wait();
  EXPECT_THAT(served(), IsEmpty());
  theirs.releaseLock();
  nextWait.wait();
  EXPECT_THAT(served(), ElementsAre(next.key()));
}

TEST_F(DeploymentLock, ASessionThatIsGivenTheTurnGoesFirst) {
  ProbeSession &holder = open(), &early = open(), &preferred = open();
  holder.run();
  ask(early);
  const auto request = ask(preferred);
  global.setSessionForAcquiringLock(preferred.key());
  global.setSessionForAcquiringLock("no such session");
  holder.releaseDeploymentLock();
  request.wait();
  EXPECT_THAT(served(), ElementsAre(holder.key(), preferred.key()));
}

}  // namespace
}  // namespace miravel
