// The update session against the stand-in updater, with a fast clock. tests/system has the roads through the host.
#include "sessions/update/product_update_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <future>
#include <span>

#include "sessions/probe_session.h"
#include "sessions/vkm_global_data.h"
#include "support/sandbox.h"
#include "support/scripted_updater.h"

namespace miravel {
namespace {

using test::awaitUpdaterCalls;
using test::updaterCalls;
using testing::AllOf;
using testing::Contains;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

using Lines = std::vector<std::string>;

constexpr const char* kSuccess = "result=success";
constexpr const char* kError = "result=error";
constexpr const char* kCancelled = "cancelComplete result=success";
constexpr const char* kFetched = "UpdatesFetchResult result=success qndTracker=found";
constexpr const char* kDownloaded = "UpdateDownloadProgress result=success downloadComplete=true";
constexpr const char* kInstalled = "UpdateInstallProgress result=success installComplete=true rebootRequired=false";

const std::string kFindsUpdates = "QJGetAvailableUpdateStatus text=found\n";
const std::string kAllSucceed = kFindsUpdates + "check status=21\ndownload status=22\ninstall status=23\n";

class UpdateSession : public testing::Test {
 protected:
  UpdateSession() {
    os::setClockSpeed(20);
    host_.onMessage = [this] {
      if (interludeIsDue_.exchange(false)) std::exchange(interlude_, nullptr)();
    };
  }
  ~UpdateSession() override { close(); }

  // A fresh session and a fresh run of the library.
  void open(const std::string& script) {
    test::installUpdater(script);
    close();
    test::writeFile(test::managerPath("ZUP/Quillet.calls"), "");
    forgetSent();
    session = std::make_shared<ProductUpdateSession>("key", host_);
    ASSERT_TRUE(session->initSession({}));
  }

  void close() {
    if (session) std::exchange(session, nullptr)->closeSession();
    QuilletHelper::QJTerminate();
  }

  std::string command(const std::string& word, const std::string& arguments = "") {
    const Arguments args("<vkmargs><operation>" + word + "</operation>" + arguments + "</vkmargs>");
    return test::fieldsOf(session->processAction(args).GetOutputStr());
  }

  std::string act(const std::string& action) {
    return command("userAction", "<userAction>" + action + "</userAction>");
  }

  // Sends the command, and runs `steps` on the timer thread inside its first notification, which is then forgotten.
  void insideNotificationOf(const std::string& word, const std::function<void()>& steps) {
    const auto done = std::make_shared<os::Event>();
    const auto replied = std::make_shared<os::Event>();
    interlude_ = [=, this] {
      replied->wait();
      forgetSent();
      steps();
      done->set();
    };
    interludeIsDue_ = true;
    ASSERT_EQ(command(word), kSuccess);
    replied->set();
    done->wait();
  }

  // No tick can come between the steps.
  void betweenTicks(const std::function<void()>& steps) { insideNotificationOf("checkForUpdates", steps); }

  // What has been sent since forgetSent, once that is at least `count` notifications.
  Lines sent(size_t count = 0) {
    test::eventually([&] { return host_.sent().size() >= forgotten_ + count; });
    const auto messages = host_.sent();
    Lines lines;
    for (const MessageObject& message : std::span(messages).subspan(forgotten_)) {
      lines.push_back(message.message + " " + test::fieldsOf(message.xmlData));
    }
    return lines;
  }

  void forgetSent() { forgotten_ = host_.sent().size(); }

  // Gives the timer the chance to do what it must not.
  static void letTicksPass() { os::sleepFor(std::chrono::seconds(3)); }

  std::shared_ptr<ProductUpdateSession> session;

 private:
  test::ProbeHost host_;
  size_t forgotten_ = 0;
  std::function<void()> interlude_;
  std::atomic<bool> interludeIsDue_ = false;
};

TEST_F(UpdateSession, EndsEachKindOfFailureWithOneFinalNotification) {
  const struct {
    const char* word;
    const char* script;
    Lines notifications;
  } cases[] = {
      {"checkForUpdates",
       "check status=41 error=212 text=U212",
       {"UpdaterCFUError errorCode=U212 result=error errorType=networkDisconnect isRecoverable=true"}},
      {"checkForUpdates",
       "check status=1 percent=30\ncheck fail error=213",
       {"CFUProgress result=success percentage=30", "CFUProgress result=success percentage=30",
        "UpdaterCFUError errorCode=213 result=error errorType=InvalidWebfeed isRecoverable=false"}},
      {"downloadUpdates",
       "download fail error=212",
       {"UpdateDownloadProgress result=success downloadComplete=false bytesDownloaded=0 percentage=0",
        "UpdateDownloadError result=error qvrErrorType=212 qvrErrorCode=212 isRecoverable=true "
        "errorType=networkDisconnect"}},
      {"downloadUpdates",
       "download status=77 error=206",
       {"UpdateDownloadError result=error qvrErrorType=206 qvrErrorCode=206 isRecoverable=false "
        "errorType=UpdateGenericHttpFailure"}},
      {"installUpdates",
       "install status=48 error=210",
       {"UpdaterInstallError exitCode= errorCode=210 result=error errorType=ExtractionError"}},
      {"installUpdates",
       "QJInstallUpdates error=42",
       {"UpdaterInstallError exitCode= errorCode=42 result=error errorType=ValidationFailure"}},
  };
  for (const auto& [word, script, notifications] : cases) {
    SCOPED_TRACE(script);
    open(script);
    ASSERT_EQ(command(word), kSuccess);
    sent(notifications.size());
    // Nothing is current any more, so this neither reaches the library nor revives the polling.
    EXPECT_EQ(act("continue"), kSuccess);
    letTicksPass();
    EXPECT_THAT(sent(), ElementsAreArray(notifications));
    EXPECT_THAT(updaterCalls("QJUserAction"), IsEmpty());
  }
}

TEST_F(UpdateSession, AnswersAndNotifiesWhenACommandFailsAtOnce) {
  const struct {
    const char* word;
    const char* script;
    std::string notification;
    std::string fields;
  } cases[] = {
      {"checkForUpdates", "QJCheckForUpdates error=5", "UpdaterCFUError", "errorCode=5 errorType=GenericFatalError"},
      {"checkForUpdates", "QJSetProxyInfo fail", "UpdaterCFUError", "errorCode=0 errorType=FailedToSetProxyPref"},
      {"checkForUpdates", "QJInitialize error=9", "GenericFatalError", "errorCode=9 errorType=ORVCorrupt"},
      {"downloadUpdates", "QJInitialize error=23", "UpdateDownloadError",
       "qvrErrorType=23 qvrErrorCode=23 errorCode=23 errorType=UnpdatesNoEnabled"},
      {"installUpdates", "QJInitialize error=47", "UpdaterInstallError", "errorCode=47 errorType=QJStuckSignalError"},
      {"getPreferences", "QJGetUserPreferences error=2 text=stale", "onGetPreferencesComplete",
       "errorCode=2 errorType=GenericFatalError"},
  };
  for (const auto& [word, script, notification, fields] : cases) {
    SCOPED_TRACE(script);
    open(script);
    const std::string document = "result=error " + fields;
    EXPECT_EQ(command(word), document);
    EXPECT_EQ(act("cancel"), kSuccess);
    EXPECT_THAT(sent(), ElementsAre(notification + " " += document, kCancelled));
    EXPECT_THAT(updaterCalls("QJUserAction"), IsEmpty());
  }
}

TEST_F(UpdateSession, PassesTheShortCallsThrough) {
  open("QJGetUserPreferences text=<a b='&'/>\nQJSetViewedUpdates error=3\nQJAddToPreferences\nQJAddToPreferences fail");
  const std::string channels = "<NBMChannels><id>c</id></NBMChannels>";
  const std::string preference = "<preferenceXml>" + channels + "</preferenceXml>";
  const std::string ids = "<refids><refid>b</refid><refid>a</refid></refids>";

  EXPECT_EQ(command("getPreferences"), "result=success preferenceData=<a b='&'/>");
  EXPECT_EQ(command("addNBMUpdatePreferences", preference), kSuccess);
  EXPECT_EQ(command("QJUpdatesViewedNotify", ids + "<viewed>False</viewed>"), kSuccess);
  EXPECT_EQ(command("QJUpdatesViewedNotify", ids + "<viewed>false</viewed>"), kSuccess);
  EXPECT_EQ(command("setConflictingProcessData", "<conflictingProcessData>p</conflictingProcessData>"), kSuccess);
  for (const char* word : {"addNBMUpdatePreferences", "setConflictingProcessData", "userAction"}) {
    EXPECT_EQ(command(word), kError) << word << " without its argument";
  }
  EXPECT_EQ(act("stop"), kError);

  EXPECT_THAT(updaterCalls(),
              ElementsAre(StartsWith("QJInitialize"), "QJGetUserPreferences", "QJAddToPreferences " + channels + " 0",
                          "QJSetViewedUpdates b 1", "QJSetViewedUpdates a 1", "QJSetViewedUpdates b 0",
                          "QJSetViewedUpdates a 0", "QJSetUpdateInstallConflictInfo p"));
  EXPECT_THAT(sent(), ElementsAre("onGetPreferencesComplete result=success preferenceData=<a b='&'/>"));
  EXPECT_EQ(command("addNBMUpdatePreferences", preference), kError);
}

TEST_F(UpdateSession, JudgesAReturnedTextByTheLibrarysCodeAndReleasesItEitherWay) {
  open(
      "QJGetAvailableUpdateStatus error=212 text=partial\nQJGetAvailableUpdateStatus text=\n"
      "QJGetUpdateInstallConflictInfo error=2 text=partial\ninstall status=45 error=19");
  EXPECT_EQ(command("checkForUpdates", "<skipCFU>true</skipCFU>"), kSuccess);
  EXPECT_EQ(command("checkForUpdates", "<skipCFU>true</skipCFU>"), kSuccess);
  EXPECT_THAT(sent(), SizeIs(2));
  EXPECT_EQ(command("installUpdates"), kSuccess);
  EXPECT_THAT(sent(3), ElementsAre(StartsWith("UpdaterCFUError errorCode=212"), EndsWith("success qndTracker="),
                                   EndsWith("errorType=ConflictingProcessError conflicting_process=")));
  EXPECT_THAT(updaterCalls("QJFree"), SizeIs(3));
  EXPECT_THAT(updaterCalls("QJCheckForUpdates"), IsEmpty());
}

TEST_F(UpdateSession, DropsNoRequestForALaterOne) {
  open(kAllSucceed);
  betweenTicks([&] {
    for (const char* word :
         {"downloadUpdates", "installUpdates", "downloadUpdates", "checkForUpdates", "checkForUpdates"}) {
      EXPECT_EQ(command(word), kSuccess);
    }
  });
  sent(5);
  letTicksPass();
  EXPECT_THAT(sent(), ElementsAre(kFetched, kFetched, kDownloaded, kInstalled, kDownloaded));
}

TEST_F(UpdateSession, EndsEveryRequestOnceWhileOtherThreadsAskAndTerminate) {
  constexpr size_t kRounds = 5;
  open(kAllSucceed);
  std::vector<std::future<void>> hosts;
  for (const char* word : {"checkForUpdates", "downloadUpdates", "installUpdates"}) {
    hosts.push_back(std::async(std::launch::async, [this, word] {
      for (size_t round = 0; round < kRounds; ++round) {
        command(word);
        os::sleepFor(std::chrono::seconds(1));
        QuilletHelper::QJTerminate();
      }
    }));
  }
  hosts.clear();
  sent(3 * kRounds);
  letTicksPass();
  EXPECT_THAT(sent(), AllOf(Contains(ContainsRegex("^(UpdatesFetchResult|UpdaterCFUError)")).Times(kRounds),
                            Contains(StartsWith("UpdateDownload")).Times(kRounds),
                            Contains(ContainsRegex("^Updater?Install")).Times(kRounds)));
}

TEST_F(UpdateSession, RepeatsAStartWhileTheLibraryIsBusyAndAQueryWhileAnInstallationIsSilent) {
  open(
      "QJInstallUpdates error=12\nQJInstallUpdates error=15\nQJInstallUpdates\n"
      "install status=3 percent=10\ninstall fail\ninstall fail\ninstall status=23");
  const auto start = os::Clock::now();
  ASSERT_EQ(command("installUpdates"), kSuccess);
  const auto progress = EndsWith("installComplete=false percentage=10");
  EXPECT_THAT(sent(4), ElementsAre(progress, progress, progress, kInstalled));
  EXPECT_THAT(updaterCalls("QJInstallUpdates"), SizeIs(3));
  // Four ticks, two pauses after a busy library, and a second between the four queries.
  EXPECT_GE(os::Clock::now() - start, std::chrono::seconds(9));
}

TEST_F(UpdateSession, HoldsAWaitingStartFromPauseToContinue) {
  open(kAllSucceed);
  betweenTicks([&] {
    command("downloadUpdates");
    EXPECT_EQ(act("pause"), kSuccess);
  });
  letTicksPass();
  EXPECT_THAT(updaterCalls("QJDownload"), IsEmpty());
  EXPECT_EQ(act("continue"), kSuccess);
  EXPECT_THAT(sent(1), ElementsAre(kDownloaded));
}

TEST_F(UpdateSession, CancelsWhatWaitsAndWhatHasNotBeenPolledYet) {
  open(kAllSucceed);
  betweenTicks([&] {
    command("downloadUpdates");
    command("checkForUpdates");
    EXPECT_EQ(act("cancel"), kSuccess);
    EXPECT_EQ(act("continue"), kSuccess);
  });
  letTicksPass();
  EXPECT_THAT(sent(), ElementsAre(kCancelled));
  EXPECT_THAT(updaterCalls("QJUserAction"), ElementsAre("QJUserAction 1"));
  EXPECT_THAT(updaterCalls("QJDownload"), IsEmpty());
}

TEST_F(UpdateSession, ACancelWaitsOnlyWhileTheLibraryIsAtWork) {
  const struct {
    const char* word;
    const char* script;
    size_t queries;
  } cases[] = {
      {"checkForUpdates", "check status=1 hold\ncancelled status=1\ncancelled status=21", 2},
      {"downloadUpdates", "download status=2 hold\ncancelled status=2\ncancelled status=2\ncancelled fail", 3},
      {"installUpdates",
       "install status=3 hold\ncancelled status=3\ncancelled status=45\ncancelled status=47\ncancelled status=44", 4},
  };
  for (const auto& [word, script, queries] : cases) {
    SCOPED_TRACE(word);
    open(script);
    command(word);
    sent(1);
    EXPECT_EQ(act("cancel"), kSuccess);
    letTicksPass();
    const Lines calls = updaterCalls();
    EXPECT_THAT(Lines(std::ranges::find(calls, "QJUserAction 1"), calls.end()), SizeIs(1 + queries));
    EXPECT_THAT(sent(), ElementsAre(EndsWith("percentage=0"), kCancelled));
  }
}

TEST_F(UpdateSession, ACancelThatTheLibraryRefusesLeavesItsOperationToEnd) {
  open("QJUserAction error=9\nQJUserAction\ndownload status=2 hold\ndownload status=22");
  command("downloadUpdates");
  sent(1);
  command("installUpdates");
  EXPECT_EQ(act("cancel"), kError);
  EXPECT_EQ(act("continue"), kSuccess);
  EXPECT_THAT(sent(3), ElementsAre(EndsWith("percentage=0"), kCancelled, kDownloaded));
  letTicksPass();
  EXPECT_THAT(updaterCalls("QJInstallUpdates"), IsEmpty());
}

TEST_F(UpdateSession, AWaitingStartInitialisesATerminatedLibraryAgain) {
  open(kAllSucceed);
  VKMGlobalData::getInstance()->setProxyCredentials({"ann", "pw"});
  betweenTicks([&] {
    command("downloadUpdates");
    QuilletHelper::QJTerminate();
  });
  EXPECT_THAT(sent(1), ElementsAre(kDownloaded));
  VKMGlobalData::getInstance()->setProxyCredentials({});
  const Lines calls = updaterCalls();
  EXPECT_THAT(Lines(std::ranges::find(calls, "QJTerminate"), calls.end()),
              ElementsAre("QJTerminate", StartsWith("QJInitialize"), "QJSetProxyInfo ann:**",
                          "QJDownloadUpdatesGivenORVlauncher 0", "QJGetprogress download"));

  open(kAllSucceed);
  betweenTicks([&] {
    command("installUpdates");
    test::installUpdater("QJInitialize error=26");
    QuilletHelper::QJTerminate();
  });
  EXPECT_THAT(sent(1), ElementsAre(EndsWith("errorCode=26 result=error errorType=UpdaterInvalidFileError")));
}

TEST_F(UpdateSession, NeverPollsALaterRunOfTheLibrary) {
  open(kAllSucceed);
  betweenTicks([&] {
    command("checkForUpdates");
    QuilletHelper::QJTerminate();
    command("checkForUpdates");
  });
  EXPECT_THAT(sent(2), ElementsAre(EndsWith("errorType=UpdaterNotRunning isRecoverable=false"), kFetched));
}

TEST_F(UpdateSession, WaitsOutTheUpdatesNotifier) {
  open(kAllSucceed + "QJInitialize error=41\nQJInitialize error=41\nQJInitialize error=40");
  EXPECT_EQ(command("checkForUpdates"), kSuccess);
  EXPECT_THAT(sent(1), ElementsAre(kFetched));
  EXPECT_THAT(updaterCalls("QJInitialize"), SizeIs(3));
}

TEST_F(UpdateSession, ACloseEndsEveryWaitInSilence) {
  const auto closeDuring = [&](const char* call, size_t count, const std::function<void()>& wait) {
    auto waiting = std::async(std::launch::async, wait);
    EXPECT_TRUE(awaitUpdaterCalls(call, count));
    session->closeSession();
    waiting.get();
  };

  open("QJInitialize error=41");
  closeDuring("QJInitialize", 2, [&] { EXPECT_THAT(command("checkForUpdates"), StartsWith(kError)); });
  EXPECT_THAT(sent(), IsEmpty());

  open("download status=2 hold\ncancelled status=2");
  command("downloadUpdates");
  sent(1);
  closeDuring("QJUserAction", 1, [&] { act("cancel"); });
  EXPECT_THAT(sent(), SizeIs(1));

  open("QJInstallUpdates error=14");
  closeDuring("QJInstallUpdates", 2, [&] { command("installUpdates"); });
  EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(UpdateSession, FailsACommandWhoseTimerCannotStart) {
  const auto withoutThreads = [&] {
    open(kAllSucceed);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NPROC, &none);
    for (const char* word : {"checkForUpdates", "downloadUpdates", "installUpdates"}) {
      EXPECT_THAT(command(word), EndsWith("errorCode=1 errorType=GenericFatalError"));
    }
    close();
    return HasFailure() ? 1 : 0;
  };
  test::installUpdater("");
  EXPECT_EQ(test::asOrdinaryUser(withoutThreads), 0);
}

struct Phase {
  const char* name;
  const char* word;
  const char* script;
  const char* failure;
};

constexpr Phase kPhases[] = {
    {"Check", "checkForUpdates", "check status=1 hold", "UpdaterCFUError"},
    {"Download", "downloadUpdates", "download status=2 hold", "UpdateDownloadError"},
    {"Installation", "installUpdates", "install status=3 hold", "UpdaterInstallError"},
    {"Conflict", "installUpdates", "install status=45 error=19 hold", "UpdaterInstallError"},
};

enum class From { HostThread, Notification };

class InterruptedUpdate : public UpdateSession, public testing::WithParamInterface<std::tuple<Phase, From>> {
 protected:
  // Gives what is sent from the interruption on, once that is at least `count` notifications.
  Lines interrupt(size_t count, const std::function<void()>& interruption) {
    const auto& [phase, from] = GetParam();
    open(phase.script);
    if (from == From::Notification) {
      insideNotificationOf(phase.word, interruption);
    } else {
      command(phase.word);
      sent(1);
      forgetSent();
      interruption();
    }
    sent(count);
    letTicksPass();
    return sent();
  }
};

TEST_P(InterruptedUpdate, ACancelIsItsLastWord) {
  const auto cancel = [&] {
    EXPECT_EQ(act("cancel"), kSuccess);
    EXPECT_EQ(act("continue"), kSuccess);
  };
  EXPECT_THAT(interrupt(1, cancel), ElementsAre(kCancelled));
  EXPECT_THAT(updaterCalls("QJUserAction"), ElementsAre("QJUserAction 1"));
}

TEST_P(InterruptedUpdate, ACloseFreesTheSessionAndLeavesTheLibraryAlone) {
  std::weak_ptr<NativeSession> closed;
  const auto closeWithARequestInLine = [&] {
    command("downloadUpdates");
    closed = session;
    std::exchange(session, nullptr)->closeSession();
  };
  EXPECT_THAT(interrupt(0, closeWithARequestInLine), IsEmpty());
  EXPECT_TRUE(test::eventually([&] { return closed.expired(); }));
  EXPECT_THAT(updaterCalls("QJUserAction"), IsEmpty());
  EXPECT_THAT(updaterCalls("QJTerminate"), IsEmpty());
}

TEST_P(InterruptedUpdate, TerminatingTheLibraryFailsIt) {
  const auto terminate = [&] {
    QuilletHelper::QJTerminate();
    EXPECT_EQ(act("continue"), kSuccess);
  };
  EXPECT_THAT(interrupt(1, terminate),
              ElementsAre(AllOf(StartsWith(std::get<Phase>(GetParam()).failure), HasSubstr("=UpdaterNotRunning"))));
  EXPECT_EQ(updaterCalls().back(), "QJTerminate");
}

std::string nameOf(const testing::TestParamInfo<InterruptedUpdate::ParamType>& info) {
  const auto& [phase, from] = info.param;
  return std::string(phase.name) + (from == From::Notification ? "FromItsNotification" : "");
}

INSTANTIATE_TEST_SUITE_P(During, InterruptedUpdate,
                         testing::Combine(testing::ValuesIn(kPhases),
                                          testing::Values(From::HostThread, From::Notification)),
                         nameOf);

}  // namespace
}  // namespace miravel
