#include "sessions/native_session.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <future>
#include <utility>

#include "foundation/logging/logging_core.h"
#include "foundation/logging/shared_log.h"
#include "os/files.h"
#include "probe_session.h"
#include "sessions/session_mgr.h"
#include "sessions/vkm_applet.h"
#include "sessions/vkm_global_data.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using test::ProbeSession;
using testing::ElementsAre;

// Keeps the messages of the shared log.
class SharedLogTap : public fnx::LogTargetBase {
 public:
  SharedLogTap() : LogTargetBase(kSharedLogIdentifier) { fnx::LoggingCore::getInstance()->registerTarget(this); }
  ~SharedLogTap() override { fnx::LoggingCore::getInstance()->unregisterTarget(this); }

  bool SetStreamHandle(os::Descriptor&) override { return true; }
  bool onRegisterTarget() override { return true; }
  bool onUnregisterTarget() override { return true; }
  bool writeLog(const fnx::LogRecord& record) override {
    messages.push_back(record.message());
    return true;
  }

  std::vector<std::string> messages;
};

class SessionBase : public testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> sent;
    for (const MessageObject& message : host.sent()) sent.push_back(message.message);
    return sent;
  }

  test::ProbeHost host;
  std::shared_ptr<ProbeSession> session = ProbeSession::open(host);
};

TEST_F(SessionBase, AppendsItsKeyAndTypeOnlyWhenAsked) {
  session->sendAsyncMessageToUI("with", reply::kSuccess, true);
  session->sendAsyncMessageToUI("without", "any <text", false);
  session->sendAsyncMessageToUI("broken", "any <text", true);
  const auto sent = host.sent();
  EXPECT_THAT(test::Document{sent.at(0).xmlData}.leaves(),
              ElementsAre("result=success", "SessionKey=" + session->key(), "sessionType=Probe"));
  EXPECT_EQ(sent.at(1).xmlData, "any <text");
  EXPECT_EQ(sent.at(2).xmlData, "");
}

TEST_F(SessionBase, LeavesNothingWhenItCannotInitialise) {
  const auto failing = std::make_shared<ProbeSession>(host);
  failing->canInit = false;
  EXPECT_FALSE(failing->initSession({}));
  EXPECT_FALSE(os::exists(failing->tempFolder()));
}

TEST_F(SessionBase, CloseWakesARunningCommandAndLetsItReportBeforeFallingSilent) {
  session->work = [&] {
    session->closing().wait();
    session->sendAsyncMessageToUI("interrupted", "", false);
  };
  session->onClose = [&] {
    EXPECT_FALSE(session->isAnyoneWaitingOnSession());
    session->sendAsyncMessageToUI("late", "", false);
  };
  auto command = std::async(std::launch::async, [&] { session->run(); });
  ASSERT_TRUE(test::eventually([&] { return session->isAnyoneWaitingOnSession(); }));
  session->closeSession();
  EXPECT_THAT(names(), ElementsAre("interrupted"));
  EXPECT_FALSE(os::exists(session->tempFolder()));
}

TEST_F(SessionBase, ACommandThatOutlastsTheCloseKeepsTheSessionAliveAndLeavesNothing) {
  os::setClockSpeed(100);
  SessionMgr table;
  table.addSession(session);
  const std::string key = session->key();
  const std::string folder = session->tempFolder();
  os::Event closed;
  session->work = [&, self = session.get()] {
    closed.wait();
    test::writeFile(self->tempFolder() + "/late", "x");
  };
  auto command =
      std::async(std::launch::async, [&] { static_cast<ProbeSession&>(table.beginOperation(key)->session()).run(); });
  ASSERT_TRUE(test::eventually([&] { return session->isAnyoneWaitingOnSession(); }));
  const std::weak_ptr<NativeSession> watched = std::exchange(session, nullptr);

  const auto start = os::Clock::now();
  table.removeSessionWithId(key)->closeSession();
  EXPECT_GE(os::Clock::now() - start, 10s);
  EXPECT_FALSE(os::exists(folder));
  EXPECT_FALSE(watched.expired());
  closed.set();
  command.get();
  EXPECT_TRUE(watched.expired());
  EXPECT_FALSE(os::exists(folder));
}

TEST_F(SessionBase, CloseFromInsideANotificationDoesNotWaitForItself) {
  int closes = 0;
  session->onClose = [&] { ++closes; };
  session->work = [&] { session->sendAsyncMessageToUI("note", "", false); };
  host.onMessage = [&] { session->closeSession(); };

  const auto start = os::Clock::now();
  EXPECT_EQ(session->run().GetOutputStr(), reply::kSuccess);
  EXPECT_LT(os::Clock::now() - start, 10s);  // What waiting for itself would take.
  session->closeSession();
  EXPECT_EQ(closes, 1);
}

TEST_F(SessionBase, AFolderThatIsGoneCountsAsDeleted) {
  const SharedLogTap log;
  ASSERT_TRUE(os::removeTree(session->tempFolder()));
  session->closeSession();
  EXPECT_THAT(log.messages, testing::IsEmpty());
}

TEST_F(SessionBase, GivesUpOnAFolderAfterFiveAttempts) {
  os::setClockSpeed(100);
  const int warnings = test::asOrdinaryUser([&] {
    SharedLogTap log;
    const auto stuck = ProbeSession::open(host);
    const std::string locked = stuck->tempFolder() + "/locked";
    test::writeFile(locked + "/file", "x");
    os::setMode(locked, 0500);
    stuck->closeSession();
    os::setMode(locked, 0700);
    return std::ranges::count(log.messages, "Failed to delete the direcotry - " + stuck->tempFolder());
  });
  EXPECT_EQ(warnings, 5);
}

TEST(GlobalData, KnowsWhetherTheUpdaterHasTheCurrentCredentials) {
  GlobalPrefDataForQJ handedOver;
  EXPECT_TRUE(handedOver.isGlobalProxySynchedWithQJ());
  VKMGlobalData::getInstance()->setProxyCredentials({.proxyPassword = "new"});
  EXPECT_FALSE(handedOver.isGlobalProxySynchedWithQJ());
  handedOver.globalProxySyncedWithQJ();
  EXPECT_TRUE(handedOver.isGlobalProxySynchedWithQJ());
  VKMGlobalData::getInstance()->setProxyCredentials({});
}

TEST(Applet, TellsTheSystemVolumeFromOthers) {
  bool isSystem = false;
  EXPECT_TRUE(VKMApplet::isSystemPath(test::rootPath("not/yet/there"), isSystem));
  EXPECT_TRUE(isSystem);
  EXPECT_TRUE(VKMApplet::isSystemPath("/proc/self", isSystem));
  EXPECT_FALSE(isSystem);
}

}  // namespace
}  // namespace miravel
