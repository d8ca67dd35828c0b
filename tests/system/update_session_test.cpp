// Updating as a host does it: through the entry points of the built library, with the stand-in updater.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <utility>

#include "os/clock.h"
#include "os/files.h"
#include "support/sandbox.h"
#include "support/scripted_updater.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::element;
using test::fieldsOf;
using test::updaterCalls;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;

constexpr const char* kSuccess = "result=success";
constexpr const char* kDownloaded = "UpdateDownloadProgress result=success downloadComplete=true";
constexpr const char* kInstalled = "UpdateInstallProgress result=success installComplete=true rebootRequired=false";
constexpr const char* kUpdates = "<updates><refid>b</refid><refid>a</refid><refid>b</refid></updates>";
constexpr const char* kLaunches = "QJDownloadUpdatesGivenORVlauncher launch=/bin/true\n";

class Updating : public testing::Test {
 protected:
  std::string job(const std::string& word, const std::string& arguments = "") {
    return fieldsOf(host.job(session, word, arguments).xml);
  }

  std::string act(const std::string& action) { return job("userAction", element("userAction", action)); }

  // The session's notifications, once there are at least `count`.
  std::vector<std::string> notifications(size_t count) {
    std::vector<std::string> lines;
    test::eventually([&] {
      lines.clear();
      for (const test::Message& message : host.received()) {
        if (message.text("/output/SessionKey") != session.key) continue;
        EXPECT_EQ(message.text("/output/sessionType"), "UpdateSession");
        lines.push_back(message.name + " " + fieldsOf(message.xml));
      }
      return lines.size() >= count;
    });
    return lines;
  }

  // Has the host do something while the library waits in its launch callback.
  void downloadWhileHelperDoes(const std::function<void()>& something) {
    host.answerHelperWith([=, this](const test::Message&) {
      something();
      helperAnswered_.set();
      return "<output><result>success</result></output>";
    });
    ASSERT_EQ(job("downloadUpdates"), kSuccess);
    helperAnswered_.wait();
  }

 private:
  os::Event helperAnswered_;

 protected:
  test::TestHost host;
  const test::Session session = host.createSession("UpdateSession");
};

TEST_F(Updating, ChecksDownloadsAndInstallsTheSample) {
  test::installUpdater(test::readFile(test::sourcePath("standins/updater/sample.script")));
  host.send("setProxyCredentials", element("proxyUserName", "ann") + element("password", "pw"));
  ASSERT_EQ(job("checkForUpdates"), kSuccess);
  host.waitFor("UpdatesFetchResult");
  ASSERT_EQ(job("downloadUpdates", kUpdates), kSuccess);
  ASSERT_EQ(job("installUpdates", kUpdates), kSuccess);

  EXPECT_THAT(
      notifications(7),
      ElementsAre("CFUProgress result=success percentage=50",
                  R"(UpdatesFetchResult result=success qndTracker=<updates><update refid="Sample-1.1"/></updates>)",
                  "UpdateDownloadProgress result=success downloadComplete=false bytesDownloaded=1000000 percentage=25",
                  "UpdateDownloadProgress result=success downloadComplete=false bytesDownloaded=3000000 percentage=75",
                  kDownloaded, "UpdateInstallProgress result=success installComplete=false percentage=50", kInstalled));
  host.closeSession(session);
  host.send("closeApplet");

  auto calls = updaterCalls();
  std::erase_if(calls, [](const std::string& call) { return call.starts_with("QJGetprogress"); });
  EXPECT_THAT(calls, ElementsAre("QJInitialize " + test::managerPath("ZUP/Yarvo Application Manager (Updater) ") +
                                     test::managerPath("Ostrel/Setup.app/Contents/MacOS/Setup 7"),
                                 "QJSetProxyInfo ann:**", "QJCheckForUpdates", "QJGetAvailableUpdateStatus", "QJFree",
                                 "QJSetProxyInfo ann:**", "QJDownloadUpdatesGivenORVlauncher a b 0",
                                 "QJInstallUpdates a b 1", "QJTerminate"));
}

TEST_F(Updating, ADownloadLaunchesThroughTheHelperAndCountsBeyondTwoGibibytes) {
  const std::string program = test::writeScript(test::scratchPath("tool"), R"(echo "$2" > "$1")");
  const std::string proof = test::scratchPath("launched");
  test::installUpdater("QJDownloadUpdatesGivenORVlauncher launch=" + program + " " + proof + " hello\n" +
                       "download status=2 percent=75 total=4000000000 remaining=1000000000\n"
                       "download status=2 percent=75 total=4000000000 remaining=999999999\n"
                       "download status=22");
  ASSERT_EQ(job("downloadUpdates", kUpdates), kSuccess);
  EXPECT_THAT(notifications(2), ElementsAre(EndsWith("bytesDownloaded=3000000000 percentage=75"), kDownloaded));
  EXPECT_EQ(host.waitFor("ElevatedTaskRequest").text("//waitForFinish"), "False");
  EXPECT_TRUE(test::eventually([&] { return os::readFile(proof).valueOr("") == "hello\n"; }));
}

TEST_F(Updating, ReportsARefusedStart) {
  test::installUpdater(std::string("QJDownloadUpdatesGivenORVlauncher error=3\n") + kLaunches);
  host.answerHelperWith([](const test::Message&) { return "<output><result>error</result></output>"; });
  ASSERT_EQ(job("downloadUpdates"), kSuccess);
  ASSERT_EQ(job("downloadUpdates"), kSuccess);
  EXPECT_THAT(notifications(2), ElementsAre("UpdateDownloadError result=error qvrErrorType=3 qvrErrorCode=3 "
                                            "isRecoverable=false errorType=UpdaterSubSystemAlreadyRunningError",
                                            HasSubstr("qvrErrorCode=7 ")));
}

TEST_F(Updating, AnUpdateThatIsAppliedAlreadyCountsAsDone) {
  test::installUpdater("QJDownloadUpdatesGivenORVlauncher error=48\nQJInstallUpdates error=48");
  ASSERT_EQ(job("downloadUpdates"), kSuccess);
  ASSERT_EQ(job("installUpdates"), kSuccess);
  EXPECT_THAT(notifications(2), ElementsAre(kDownloaded, kInstalled));
}

TEST_F(Updating, ContinuesAfterAConflict) {
  test::installUpdater(
      "install status=45 error=19 hold\ninstall status=3 percent=80\ninstall status=23\n"
      "QJGetUpdateInstallConflictInfo text=<process>editor</process>");
  host.onNotification([this](const test::Message& message) {
    if (message.name == "UpdaterInstallError") act("continue");
  });
  ASSERT_EQ(job("installUpdates"), kSuccess);
  EXPECT_THAT(notifications(3), ElementsAre("UpdaterInstallError exitCode= errorCode=19 result=error errorType="
                                            "ConflictingProcessError conflicting_process=<process>editor</process>",
                                            EndsWith("installComplete=false percentage=80"), kInstalled));
}

TEST_F(Updating, AnInstallationIsPolledOnceASecondOnlyWhileItIsAtWork) {
  std::mutex guard;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  host.onNotification([&](const test::Message& message) {
    const std::lock_guard lock(guard);
    if (message.name == "UpdateInstallProgress") arrivals.push_back(std::chrono::steady_clock::now());
  });
  // How long the installation's end takes to reach the host after the answer before it.
  const auto lastPause = [&](const std::string& answerBeforeTheEnd) {
    test::installUpdater("install " + answerBeforeTheEnd + "\ninstall status=23");
    host.send("closeQuillet");  // So that the library reads the script again.
    EXPECT_EQ(job("installUpdates"), kSuccess);
    EXPECT_TRUE(test::eventually([&] {
      const std::lock_guard lock(guard);
      return arrivals.size() == 2;
    }));
    const std::lock_guard lock(guard);
    const auto both = std::exchange(arrivals, {});
    return both.size() == 2 ? both[1] - both[0] : std::chrono::steady_clock::duration(std::chrono::hours(1));
  };
  const auto afterAFailedQuery = lastPause("fail");
  const auto afterProgress = lastPause("status=3 percent=50");
  EXPECT_THAT(notifications(4), ElementsAre(EndsWith("installComplete=false percentage=0"), kInstalled,
                                            EndsWith("installComplete=false percentage=50"), kInstalled));
  EXPECT_LT(afterAFailedQuery * 4, afterProgress);
}

TEST_F(Updating, ACheckDuringADownloadIsAnsweredAtOnceAndLeavesItAlone) {
  test::installUpdater("download status=2 percent=10 hold\ndownload status=22\nQJGetAvailableUpdateStatus text=known");
  ASSERT_EQ(job("downloadUpdates"), kSuccess);
  notifications(1);
  ASSERT_EQ(job("checkForUpdates"), kSuccess);
  EXPECT_THAT(notifications(0), SizeIs(2));
  ASSERT_EQ(act("continue"), kSuccess);
  EXPECT_THAT(notifications(3), ElementsAre(EndsWith("percentage=10"),
                                            "UpdatesFetchResult result=success qndTracker=known", kDownloaded));
}

TEST_F(Updating, CloseQuilletFailsWhatRunsAndTheNextCommandStartsAfresh) {
  test::installUpdater("check status=1 hold\nQJGetUserPreferences text=kept");
  ASSERT_EQ(job("checkForUpdates"), kSuccess);
  notifications(1);
  EXPECT_FALSE(host.send("closeQuillet").isError());
  EXPECT_THAT(updaterCalls("QJTerminate"), SizeIs(1));
  EXPECT_EQ(host.waitFor("UpdaterCFUError").text("/output/errorType"), "UpdaterNotRunning");
  EXPECT_EQ(job("getPreferences"), "result=success preferenceData=kept");
  EXPECT_THAT(updaterCalls("QJInitialize"), SizeIs(2));
  EXPECT_THAT(updaterCalls(), Not(Contains(EndsWith("(not initialised)"))));
}

TEST_F(Updating, TheHostMayCancelFromTheLaunchCallback) {
  test::installUpdater(std::string(kLaunches) + "download status=2 hold\ninstall status=23");
  downloadWhileHelperDoes([this] { act("cancel"); });
  ASSERT_EQ(job("installUpdates"), kSuccess);
  EXPECT_THAT(notifications(2), ElementsAre("cancelComplete result=success", kInstalled));
  EXPECT_THAT(updaterCalls("QJUserAction"), ElementsAre("QJUserAction 1"));
}

TEST_F(Updating, TheHostMayTerminateTheLibraryFromTheLaunchCallback) {
  test::installUpdater(std::string(kLaunches) + "download status=2 hold");
  downloadWhileHelperDoes([this] { host.send("closeQuillet"); });
  EXPECT_THAT(notifications(1), ElementsAre(EndsWith("errorType=UpdaterNotRunning")));
  EXPECT_EQ(updaterCalls().back(), "QJTerminate");
}

TEST_F(Updating, AMissingLibraryIsACorruptInstallation) {
  if (test::readFile("/proc/self/maps").find("Quillet") != std::string::npos) {
    GTEST_SKIP() << "an earlier test in this process has loaded the library";
  }
  const std::string failure = "result=error errorCode=1 errorType=ORVCorrupt";
  EXPECT_EQ(job("checkForUpdates"), failure);
  EXPECT_THAT(notifications(0), ElementsAre("GenericFatalError " + failure));
  EXPECT_EQ(act("pause"), kSuccess);
  EXPECT_FALSE(host.send("closeQuillet").isError());
}

TEST(UpdatingHost, HasTheLibraryTerminatedWhenItExitsWithoutClosingTheApplet) {
  test::installUpdater("");
  const auto exitAbruptly = []() -> int {
    test::TestHost host;
    const test::Session session = host.createSession("UpdateSession");
    host.job(session, "getPreferences");
    host.closeSession(session);
    std::exit(0);
  };
  EXPECT_EQ(test::inChildProcess(exitAbruptly), 0);
  EXPECT_THAT(updaterCalls("QJTerminate"), SizeIs(1));
}

}  // namespace
}  // namespace miravel
