// Installations against a scripted engine, over the real pipes and the real deployment lock.
#include <gmock/gmock.h>

#include <future>

#include "foundation/ipc/ipc_impl.h"
#include "install_host.h"
#include "os/files.h"
#include "platform/locks/deployment_lock.h"
#include "sessions/vkm_global_data.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using test::Document;
using test::element;
using test::Message;
using test::SessionPtr;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

const std::string kDeployment = "<deploymentXml><Deployment><a>1</a></Deployment></deploymentXml>";

// The engine's side of the pipes, in this process.
class ScriptedEngine {
 public:
  void connect() { SpawnWithMsgPipesPersistent(pipes_, CALLER_DEPLOYER); }
  void leave() {
    stopWriting();
    pipes_.readPipe.TryClose();
  }
  // The run sees the engine go, and the engine can still see the run hang up.
  void stopWriting() { pipes_.writePipe.TryClose(); }

  void send(const Packet& packet) { EXPECT_EQ(pipes_.writePipe.send(packet), long{sizeof packet}); }
  void report(double percent) { send({.id = PACKET_STATUS, .subKind = PACKET_STATUS_PROGRESS, .progress = percent}); }
  void finish() {
    send({.id = PACKET_DONE, .text = "0"});
    leave();
  }

  // The next request, once it has come.
  std::optional<PACKET_ID> awaitRequest() {
    Packet packet;
    if (pipes_.readPipe.receive(packet, {}, 60s) != Received::Record) return std::nullopt;
    return packet.id;
  }
  // The requests that have come since the last call.
  std::vector<PACKET_ID> requests() {
    std::vector<PACKET_ID> ids;
    for (Packet packet; pipes_.readPipe.receive(packet, {}, 0s) == Received::Record;) ids.push_back(packet.id);
    return ids;
  }
  bool isHungUpOn() {
    Packet packet;
    return pipes_.readPipe.receive(packet, {}, 0s) == Received::EndOfFile;
  }
  // A given-up run is over once it has seen its engine go and hung up. False when it never hangs up.
  bool leaveOnceHungUpOn() {
    stopWriting();
    const bool hungUp = test::eventually([this] { return isHungUpOn(); });
    leave();
    return hungUp;
  }

 private:
  MsgPipes pipes_;
};

class Installation : public testing::Test {
 protected:
  Installation() {
    os::setClockSpeed(10);
    launchWith([this] { engine.report(0); });
  }
  // A given-up engine keeps the pipes and the lock after its session has gone: it must not meet the next test's.
  ~Installation() override {
    engine.leave();
    host.closeAll();
    EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
  }

  // From now on the engine connects when it is launched, and begins with `script`.
  void launchWith(const std::function<void()>& script) {
    host.helper = [this, script](const Document& request) {
      launch = request;
      ++launches;
      engine.connect();
      script();
      return std::string(reply::kSuccess);
    };
  }

  std::string start(const SessionPtr& which, const std::string& arguments = "") {
    return host.job(which, "startInstallation", kDeployment + arguments).xml;
  }
  std::future<std::string> startAside(const SessionPtr& which) {
    return std::async(std::launch::async, [this, which] { return start(which); });
  }
  std::string exitCode() { return host.waitFor("InstallProgress", "/output/isComplete").text("/output/exitCode"); }
  std::string errorType() { return host.waitFor("InstallError").text("/output/errorType"); }
  static bool isLocked() { return NativeSession::isDeploymentWorkflowGoingOn(); }

  // The engine of a session that has closed has heard the abort, and keeps the pipes and the lock until it goes.
  void expectTheEngineToKeepThePipesUntilItGoes() {
    EXPECT_THAT(engine.requests(), ElementsAre(PACKET_ABORT));
    EXPECT_FALSE(engine.isHungUpOn());
    EXPECT_TRUE(isLocked());
    engine.leave();
    EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
  }

  void expectTheNextInstallationToWork() {
    EXPECT_FALSE(isLocked());
    launchWith([this] { engine.finish(); });
    EXPECT_EQ(start(session), reply::kSuccess);
    EXPECT_EQ(exitCode(), "0");
  }

  const test::MachineLock machine;
  ScriptedEngine engine;
  Document launch;
  std::atomic<int> launches = 0;
  test::InstallHost host;
  const SessionPtr session = host.open();
};

TEST_F(Installation, LaunchesTheEngineUnderTheLockAndRelaysBothWays) {
  ASSERT_EQ(start(session, "<deployArgs><arg>x y</arg><arg/></deployArgs><DEVersion>5</DEVersion>"), reply::kSuccess);
  EXPECT_TRUE(isLocked());
  EXPECT_EQ(launch.text("//execPath"),
            test::rootPath("Applications/Utilities/Yarvo Application Manager/Ostrel/Setup.app/Contents/MacOS/Setup"));
  const auto arguments = launch.texts("//cmdArg");
  ASSERT_THAT(arguments, ElementsAre(testing::StartsWith("--deploymentFile=" + session->tempFolder() + "/"),
                                     "--userZEBPath=\"\"", "--DEVersion=5", "x y", ""));
  EXPECT_EQ(Document{test::readFile(arguments[0].substr(arguments[0].find('/')))}.text("/Deployment/a"), "1");

  EXPECT_EQ(host.job(session, "pauseCurrentInstallation").xml, "<success/>");
  EXPECT_EQ(host.job(session, "resumeCurrentInstallation").xml, reply::kSuccess);
  EXPECT_EQ(host.job(session, "abortCurrentInstallation").xml, reply::kSuccess);
  EXPECT_THAT(engine.requests(), ElementsAre(PACKET_PAUSE, PACKET_RESUME, PACKET_ABORT));

  EXPECT_EQ(start(session), reply::kFatalError) << "the conversation is still live";
  std::this_thread::sleep_for(os::realDuration(1s));  // Longer than a lost engine is given; silence is no loss.
  engine.report(50);
  engine.report(75);
  EXPECT_EQ(host.waitFor("InstallProgress").text("/output/installationPercent"), "75.000");
  engine.finish();
  EXPECT_EQ(exitCode(), "0");
  EXPECT_FALSE(isLocked());
  EXPECT_THAT(host.names(), ElementsAre("DeploymentLockUpdate", "InstallProgress", "InstallProgress"));
}

TEST_F(Installation, EachStartCountsStatusesAfresh) {
  launchWith([this] {
    engine.report(1);
    engine.report(2);
    engine.finish();
  });
  for (int round = 0; round < 2; ++round) {
    start(session);
    EXPECT_EQ(host.waitFor("InstallProgress").text("/output/isComplete"), "true");
  }
}

TEST_F(Installation, AnUninstallationKeepsTheLockOnlyWhenItsEngineAnswered) {
  launchWith([this] { engine.finish(); });
  start(session, element("mode", "Uninstall"));
  EXPECT_EQ(exitCode(), "0");
  EXPECT_TRUE(session->holdsDeploymentLock());

  host.helper = [](const Document&) { return reply::kError; };
  start(session, element("mode", "Uninstall"));
  EXPECT_FALSE(isLocked());
}

TEST_F(Installation, ReportsARefusedLaunch) {
  host.helper = [](const Document&) { return reply::errorWith({{"errorType", "AdminPrivilegeFailed"}}); };
  EXPECT_EQ(start(session), reply::kFatalError);
  EXPECT_THAT(host.waitFor("InstallError").leaves(),
              ElementsAre("result=error", "errorType=AdminPrivilegeFailed", "SessionKey=" + session->key(),
                          "sessionType=InstallSession"));
  host.helper = [](const Document&) { return ""; };
  EXPECT_EQ(start(session), reply::kFatalError);
  EXPECT_THAT(host.names(), ElementsAre("DeploymentLockUpdate", "InstallError", "DeploymentLockUpdate"));
  expectTheNextInstallationToWork();
}

TEST_F(Installation, GivesUpOnAnEngineThatNeverStarts) {
  os::setClockSpeed(100);
  host.helper = [](const Document&) { return "<output/>"; };
  EXPECT_EQ(start(session), reply::kSuccess);
  EXPECT_EQ(errorType(), "ORVCorrupt");
  os::setClockSpeed(10);
  expectTheNextInstallationToWork();
}

TEST_F(Installation, ReportsAnEngineThatDies) {
  start(session);
  engine.leave();
  EXPECT_EQ(exitCode(), "-1");

  launchWith([this] { engine.leave(); });
  EXPECT_EQ(start(session), reply::kSuccess);
  EXPECT_EQ(exitCode(), "-1");
  EXPECT_EQ(errorType(), "ORVCorrupt");
  expectTheNextInstallationToWork();
}

TEST_F(Installation, AbortsAnEngineThatReportsAnError) {
  launchWith([this] { engine.send({.id = PACKET_STATUS, .aux16 = 7, .subKind = PACKET_STATUS_ERROR}); });
  EXPECT_EQ(start(session), reply::kSuccess);
  EXPECT_EQ(errorType(), "DECode");
  EXPECT_TRUE(test::eventually([&] { return engine.requests() == std::vector<PACKET_ID>{PACKET_ABORT}; }));
  engine.send({.id = PACKET_DONE, .text = "7"});
  engine.leave();
  EXPECT_EQ(exitCode(), "7");
  expectTheNextInstallationToWork();
}

TEST_F(Installation, LaunchesNothingWithoutADocumentOrWithoutTheLock) {
  host.job(session, "acquireDeployementLock");
  EXPECT_EQ(host.job(session, "startInstallation").xml, reply::kFatalError);
  EXPECT_EQ(errorType(), "GenericFatalError");
  EXPECT_FALSE(isLocked());

  host.onNotification = [this](const Message&) { host.job(session, "releaseCurrentDeploymentLock"); };
  EXPECT_EQ(start(session), reply::kFatalError);
  EXPECT_EQ(host.waitFor("InstallError").text("/output/SessionKey"), session->key());
  EXPECT_EQ(launches, 0);
}

TEST_F(Installation, ASecondSessionWaitsAndNeverReachesTheFirstOnesEngine) {
  const SessionPtr other = host.open();
  launchWith([this] { engine.finish(); });
  start(other);
  EXPECT_EQ(exitCode(), "0");

  launchWith([this] { engine.report(0); });
  start(session);
  for (const char* request : {"pauseCurrentInstallation", "resumeCurrentInstallation", "abortCurrentInstallation"}) {
    host.job(other, request);
  }
  EXPECT_THAT(engine.requests(), testing::IsEmpty());

  auto second = startAside(other);
  EXPECT_EQ(second.wait_for(os::realDuration(3s)), std::future_status::timeout);
  EXPECT_EQ(launches, 2);
  engine.finish();
  EXPECT_EQ(second.get(), reply::kSuccess);
  EXPECT_TRUE(other->holdsDeploymentLock());
  engine.finish();
}

TEST_F(Installation, AReleasedLockDoesNotLetASecondEngineOntoTheChannel) {
  start(session);
  host.job(session, "releaseCurrentDeploymentLock");
  start(host.open());
  EXPECT_EQ(errorType(), "ORVCorrupt");
  EXPECT_EQ(launches, 1);
  engine.finish();
  EXPECT_EQ(exitCode(), "0");
}

TEST_F(Installation, FetchingMediaEndsAConversationButKeepsALockTakenBeforehand) {
  test::makeFolder(test::scratchPath("media/disc/payloads"));
  const auto fetch = [&](const char* folder) {
    return host.job(session, "fetchMediaInformation", element("mediaPath", test::scratchPath(folder)));
  };
  start(session);
  EXPECT_EQ(fetch("media").text("/output/mediaPayloadPath"), test::scratchPath("media/disc"));
  EXPECT_THAT(engine.requests(), ElementsAre(PACKET_ABORT));
  // Until the engine has gone, it could meet the next one on the pipes.
  EXPECT_FALSE(engine.isHungUpOn());
  EXPECT_TRUE(isLocked());
  engine.leave();
  EXPECT_TRUE(test::eventually([] { return !isLocked(); }));

  host.job(session, "acquireDeployementLock");
  fetch("media");
  EXPECT_TRUE(isLocked());
  EXPECT_EQ(fetch("nothing").xml, reply::kFatalError);
  EXPECT_FALSE(isLocked());
  EXPECT_THAT(host.names(), Not(Contains("InstallProgress")));
}

TEST_F(Installation, TheHostMayStartTheNextFromTheFinalNotification) {
  launchWith([this] { engine.finish(); });
  host.onNotification = [this](const Message& message) {
    if (message.name == "InstallProgress" && launches == 1) start(session);
  };
  start(session);
  EXPECT_EQ(exitCode(), "0");
  EXPECT_EQ(exitCode(), "0");
}

// The lock stays until the engine has been told, so that no other engine starts beside one that may be at work.
TEST_F(Installation, AClosedSessionAbortsItsEngineBeforeItHangsUpAndLetsTheLockGo) {
  start(session);
  auto closed = std::async(std::launch::async, [this] { session->closeSession(); });
  EXPECT_EQ(engine.awaitRequest(), PACKET_ABORT);
  EXPECT_FALSE(engine.isHungUpOn());
  EXPECT_TRUE(isLocked());
  engine.send({.id = PACKET_DONE, .text = "1"});
  closed.get();
  EXPECT_TRUE(engine.isHungUpOn());
  EXPECT_FALSE(isLocked());
  EXPECT_EQ(exitCode(), "1");
}

TEST_F(Installation, NoCommandOfAnotherThreadComesBetweenTheLockAndTheLaunch) {
  std::atomic<int> launchesWithoutTheLock = 0;
  launchWith([&] {
    if (!session->holdsDeploymentLock() || !isLocked()) ++launchesWithoutTheLock;
    engine.report(0);
  });
  std::vector<std::future<void>> racers;
  host.beforeHelper = [&] {
    for (const char* command : {"releaseCurrentDeploymentLock", "fetchMediaInformation"}) {
      racers.push_back(std::async(std::launch::async, [this, command] { host.job(session, command); }));
    }
    // Both return at once, and are carried out when the launch is over. A busy machine can be slow to start their
    // threads, so the helper waits until both have returned, or for 5 s at most.
    for (const auto& racer : racers) racer.wait_for(5s);
  };
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    start(session);
    for (auto& racer : racers) racer.get();
    racers.clear();
    // The fetch has given the run up. Its engine goes, so that the run is over before the next start, which then has
    // no given-up run to wait for: a drain kept off the CPU past its time would have that start refused.
    EXPECT_TRUE(engine.leaveOnceHungUpOn());
  }
  EXPECT_EQ(launches, kRounds);
  EXPECT_EQ(launchesWithoutTheLock, 0);
  engine.leave();
  EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
}

// A UI host answers the helper's request on its main thread, which may meanwhile send other commands; or it sends them
// from inside its answer. Either way each command returns, and once the host has answered, the engine starts and the
// run is where the commands would have left it had each been carried out in the order sent.
TEST_F(Installation, ACommandDuringTheLaunchReturnsAndIsCarriedOutOnceTheHostHasAnswered) {
  enum class From { TheAnsweringThread, InsideTheRequest };
  enum class Then {
    GoesOn,
    IsGivenUp  // Keeping the pipes and the lock until the engine has gone, also after a close.
  };
  struct Row {
    std::vector<std::string> commands;
    Then then;
    bool locked;                      // After the answer, or once a given-up run is over.
    std::vector<PACKET_ID> requests;  // What the engine reads first.
  };
  const Row rows[] = {
      {{"releaseCurrentDeploymentLock"}, Then::GoesOn, false, {}},
      {{"fetchMediaInformation"}, Then::IsGivenUp, false, {PACKET_ABORT}},
      {{"close"}, Then::IsGivenUp, false, {PACKET_ABORT}},
      {{"releaseCurrentDeploymentLock", "acquireDeployementLock"}, Then::GoesOn, true, {}},
      {{"fetchMediaInformation", "acquireDeployementLock"}, Then::IsGivenUp, true, {PACKET_ABORT}},
      {{"acquireDeployementLock", "releaseCurrentDeploymentLock"}, Then::GoesOn, false, {}},
      {{"abortCurrentInstallation"}, Then::GoesOn, true, {PACKET_ABORT}},
      {{"pauseCurrentInstallation", "resumeCurrentInstallation"}, Then::GoesOn, true, {PACKET_PAUSE, PACKET_RESUME}},
      {{"resumeCurrentInstallation", "pauseCurrentInstallation"}, Then::GoesOn, true, {PACKET_RESUME, PACKET_PAUSE}},
  };
  const auto send = [this](const SessionPtr& which, const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
      if (command == "close") {
        which->closeSession();
      } else {
        host.job(which, command);
      }
    }
  };
  for (const Row& row : rows) {
    for (const From from : {From::TheAnsweringThread, From::InsideTheRequest}) {
      SCOPED_TRACE(testing::PrintToString(row.commands) +
                   (from == From::InsideTheRequest ? " inside the request" : " on the answering thread"));
      const SessionPtr each = host.open();
      os::Event requested;
      os::Event answered;
      std::atomic<bool> heldWhenAnswered = false;
      host.helper = [&](const Document&) {
        if (from == From::InsideTheRequest) {
          send(each, row.commands);
        } else {
          requested.set();
          answered.wait();
        }
        heldWhenAnswered = each->holdsDeploymentLock() && isLocked();
        engine.connect();
        engine.report(0);
        return std::string(reply::kSuccess);
      };
      auto started = startAside(each);
      if (from == From::TheAnsweringThread) {
        requested.wait();
        auto sent = std::async(std::launch::async, [&] { send(each, row.commands); });
        EXPECT_EQ(sent.wait_for(5s), std::future_status::ready);
        answered.set();
      }
      EXPECT_EQ(started.get(), reply::kSuccess);
      EXPECT_TRUE(heldWhenAnswered);
      EXPECT_EQ(isLocked(), row.locked || row.then == Then::IsGivenUp);
      for (const PACKET_ID request : row.requests) EXPECT_EQ(engine.awaitRequest(), request);
      EXPECT_THAT(engine.requests(), testing::IsEmpty());
      switch (row.then) {
        case Then::GoesOn:
          EXPECT_FALSE(engine.isHungUpOn());
          engine.finish();
          EXPECT_EQ(exitCode(), "0");
          break;
        case Then::IsGivenUp:
          EXPECT_FALSE(engine.isHungUpOn());
          // The lock may be held before the drain has seen the engine go and after, so its hang-up is waited for.
          EXPECT_TRUE(engine.leaveOnceHungUpOn());
          EXPECT_TRUE(test::eventually([&] { return isLocked() == row.locked && !each->isAnyoneWaitingOnSession(); }));
          break;
      }
      each->closeSession();
      EXPECT_FALSE(isLocked());
    }
  }
}

// A fetch gives up a launch that the host has not answered. A start sent after it waits for the answer, so that the
// host may install at once, but not for a host that answers only once the start has returned. Once answered, it waits
// for the given-up engine to go, or for its time to come to an end. A fetch while it waits gives up the start.
TEST_F(Installation, AStartAfterAFetchDuringTheLaunchWaitsAWhileForTheAnswer) {
  enum class First { HearsTheAbortAndGoes, NeverComes, IsAnsweredAfterTheStart, IsFetchedAgainWhileTheStartWaits };
  for (const First first : {First::HearsTheAbortAndGoes, First::NeverComes, First::IsAnsweredAfterTheStart,
                            First::IsFetchedAgainWhileTheStartWaits}) {
    SCOPED_TRACE(static_cast<int>(first));
    const SessionPtr each = host.open();
    os::Event answered;
    std::future<void> leaving;
    launches = 0;
    host.helper = [&](const Document&) {
      if (++launches > 1) {
        engine.connect();
        engine.report(0);
      } else {
        answered.wait();
        if (first != First::NeverComes) {
          engine.connect();
          leaving = std::async(std::launch::async, [this] {
            EXPECT_EQ(engine.awaitRequest(), PACKET_ABORT);
            engine.leave();
          });
        }
      }
      return std::string(reply::kSuccess);
    };
    auto firstStart = startAside(each);
    EXPECT_TRUE(test::eventually([&] { return launches == 1; }));
    EXPECT_EQ(host.job(each, "fetchMediaInformation").xml, reply::kFatalError);  // There is no medium.

    std::future<void> answering;
    if (first != First::IsAnsweredAfterTheStart) {
      answering = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(100ms);
        if (first == First::IsFetchedAgainWhileTheStartWaits) host.job(each, "fetchMediaInformation");
        std::this_thread::sleep_for(100ms);
        answered.set();
      });
    }
    const std::string second = start(each);
    answered.set();
    EXPECT_EQ(firstStart.get(), reply::kSuccess);
    if (first == First::HearsTheAbortAndGoes || first == First::NeverComes) {
      EXPECT_EQ(second, reply::kSuccess);
      EXPECT_EQ(launches, 2);
      EXPECT_TRUE(isLocked());
      EXPECT_THAT(engine.requests(), testing::IsEmpty());
      engine.finish();
      EXPECT_EQ(exitCode(), "0");
    } else {
      EXPECT_EQ(second, reply::kFatalError);
      EXPECT_EQ(launches, 1);
    }
    if (leaving.valid()) leaving.get();
    // Each run is over, and has let the lock go.
    EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
    each->closeSession();
    EXPECT_FALSE(isLocked());
  }
}

// A fetch ends a start wherever it waits before its launch: in line behind another session, whose turn it is; behind
// its own given-up run, whose engine is still to come, or behind it and then in line again; or while the final
// notification of the run before it goes out. The clock runs at its own pace, so that the other session's hand-over
// pause is long enough for the fetch to come meanwhile, and the given-up engine's time is long enough for it to come
// after the start has replied.
TEST_F(Installation, AFetchEndsAStartWhereverItWaits) {
  enum class Waits { InLine, BehindAGivenUpRun, BehindAGivenUpRunAndThenInLine, ForTheLastFinalNotification };
  os::setClockSpeed(1);
  for (const Waits waits : {Waits::InLine, Waits::BehindAGivenUpRun, Waits::BehindAGivenUpRunAndThenInLine,
                            Waits::ForTheLastFinalNotification}) {
    SCOPED_TRACE(static_cast<int>(waits));
    const SessionPtr each = host.open();
    const SessionPtr other = host.open();
    const auto inLine = [](size_t count) {
      return [count] { return VKMGlobalData::getInstance()->deploymentLock().waiting() == count; };
    };
    launches = 0;
    os::Event finalNotificationHeld;
    os::Event letFinalNotificationGo;
    std::future<std::string> others;
    switch (waits) {
      case Waits::InLine:
        host.job(each, "acquireDeployementLock");
        others = startAside(other);
        ASSERT_TRUE(test::eventually(inLine(1)));
        host.job(each, "releaseCurrentDeploymentLock");
        break;
      case Waits::BehindAGivenUpRun: {
        // The helper answers at once, and the engine that it started opens the pipes only once the test lets it.
        host.helper = [this](const Document&) {
          ++launches;
          return std::string(reply::kSuccess);
        };
        auto givenUp = startAside(each);
        ASSERT_TRUE(test::eventually([&] { return launches == 1; }));
        host.job(each, "fetchMediaInformation");
        EXPECT_EQ(givenUp.get(), reply::kSuccess);
        EXPECT_EQ(errorType(), "ORVCorrupt");
        break;
      }
      case Waits::BehindAGivenUpRunAndThenInLine:
        start(each);
        host.job(each, "fetchMediaInformation");
        others = startAside(other);
        ASSERT_TRUE(test::eventually(inLine(1)));
        break;
      case Waits::ForTheLastFinalNotification:
        launchWith([this] { engine.finish(); });
        host.onNotification = [&](const Message& message) {
          if (!message.find("/output/isComplete")) return;
          finalNotificationHeld.set();
          letFinalNotificationGo.wait();
        };
        start(each);
        finalNotificationHeld.wait();
        break;
    }
    auto mine = startAside(each);
    switch (waits) {
      case Waits::BehindAGivenUpRun:
        // Nothing shows when the start begins to wait, and a fetch before that leaves the given-up run as it is: so
        // fetches go on until one has ended the start, while the engine has still not come.
        EXPECT_TRUE(test::eventually(
            [&] {
              host.job(each, "fetchMediaInformation");
              return mine.wait_for(20ms) == std::future_status::ready;
            },
            5s));
        break;
      case Waits::BehindAGivenUpRunAndThenInLine:
        launchWith([this] { engine.report(0); });
        engine.leave();
        ASSERT_TRUE(test::eventually(inLine(2)));
        break;
      default:
        std::this_thread::sleep_for(100ms);
    }
    host.job(each, "fetchMediaInformation");
    letFinalNotificationGo.set();
    EXPECT_EQ(mine.wait_for(5s), std::future_status::ready);
    if (others.valid()) {
      EXPECT_EQ(others.get(), reply::kSuccess);
      engine.finish();
      EXPECT_EQ(exitCode(), "0");
    }
    EXPECT_EQ(mine.get(), reply::kFatalError);
    EXPECT_EQ(errorType(), "GenericFatalError");
    EXPECT_EQ(launches, waits == Waits::BehindAGivenUpRunAndThenInLine ? 2 : 1);
    if (waits == Waits::BehindAGivenUpRun) {
      // The given-up run keeps the pipes and the lock until its engine has come, heard the abort and gone.
      EXPECT_TRUE(isLocked());
      engine.connect();
      EXPECT_EQ(engine.awaitRequest(), PACKET_ABORT);
      EXPECT_THAT(engine.requests(), testing::IsEmpty());
      engine.leave();
      launchWith([this] { engine.report(0); });
    }
    host.onNotification = nullptr;
    EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
  }
}

// It was told that it has the lock, by an acquire that came after the start.
TEST_F(Installation, AnAcquireDuringALaunchThatIsRefusedKeepsTheLock) {
  host.helper = [this](const Document&) {
    host.job(session, "acquireDeployementLock");
    return std::string(reply::kError);
  };
  EXPECT_EQ(start(session), reply::kFatalError);
  EXPECT_TRUE(session->holdsDeploymentLock());
  EXPECT_THAT(host.names(), ElementsAre("DeploymentLockUpdate", "DeploymentLockUpdate", "InstallError"));
  session->closeSession();
  EXPECT_FALSE(isLocked());
}

TEST_F(Installation, AnAbortWhileTheStartWaitsForTheLockIsTheEnginesFirstRequest) {
  WSPSystemLevelDeploymentLock otherProgram(kDeploymentLockId);
  ASSERT_TRUE(otherProgram.AcquireLock());
  auto started = startAside(session);
  ASSERT_TRUE(test::eventually([] { return VKMGlobalData::getInstance()->deploymentLock().waiting() == 1; }));
  EXPECT_EQ(host.job(session, "abortCurrentInstallation").xml, reply::kSuccess);
  otherProgram.releaseLock();
  EXPECT_EQ(started.get(), reply::kSuccess);
  EXPECT_EQ(engine.awaitRequest(), PACKET_ABORT);
  engine.send({.id = PACKET_DONE, .text = "1"});
  engine.leave();
  EXPECT_EQ(exitCode(), "1");
  expectTheNextInstallationToWork();
}

TEST_F(Installation, ClosesWhileWaitingForTheLock) {
  WSPSystemLevelDeploymentLock otherProgram(kDeploymentLockId);
  ASSERT_TRUE(otherProgram.AcquireLock());
  auto started = startAside(session);
  ASSERT_TRUE(test::eventually([&] { return session->isAnyoneWaitingOnSession(); }));
  session->closeSession();
  EXPECT_EQ(started.get(), reply::kFatalError);
  EXPECT_EQ(launches, 0);
}

// An engine that the helper has started may still come, until its time is up.
TEST_F(Installation, ClosesWhileWaitingForTheEngine) {
  launchWith([] {});
  auto started = startAside(session);
  ASSERT_TRUE(test::eventually([&] { return launches == 1; }));
  os::setClockSpeed(100);
  session->closeSession();
  EXPECT_EQ(started.get(), reply::kSuccess);
  EXPECT_TRUE(isLocked());
  EXPECT_TRUE(test::eventually([] { return !isLocked(); }));
}

TEST_F(Installation, ClosesFromInsideTheHelpersRequest) {
  launchWith([this] {
    session->closeSession();
    engine.connect();
  });
  EXPECT_EQ(start(session), reply::kSuccess);
  expectTheEngineToKeepThePipesUntilItGoes();
}

TEST_F(Installation, ClosesWhileTheEngineIsSilent) {
  start(session);
  os::setClockSpeed(100);
  session->closeSession();
  expectTheEngineToKeepThePipesUntilItGoes();
  EXPECT_THAT(host.names(), ElementsAre("DeploymentLockUpdate"));
}

TEST_F(Installation, ClosesFromInsideANotificationOfItsThread) {
  os::Event closed;
  host.onNotification = [&](const Message& message) {
    if (message.name != "InstallError") return;
    session->closeSession();
    closed.set();
  };
  start(session);
  engine.send({.id = PACKET_STATUS, .subKind = PACKET_STATUS_ERROR});
  closed.wait();
  expectTheEngineToKeepThePipesUntilItGoes();
  EXPECT_TRUE(test::eventually([&] { return !session->isAnyoneWaitingOnSession(); }));
}

TEST_F(Installation, ClosesWhileANotificationWaitsForTheClosingThread) {
  os::Event closed;
  host.onNotification = [&](const Message& message) {
    if (message.name == "InstallError") closed.wait();
  };
  start(session);
  engine.send({.id = PACKET_ERROR});
  host.waitFor("InstallError");
  os::setClockSpeed(100);
  session->closeSession();
  expectTheEngineToKeepThePipesUntilItGoes();
  closed.set();
  EXPECT_TRUE(test::eventually([&] { return !session->isAnyoneWaitingOnSession(); }));
}

}  // namespace
}  // namespace miravel
