// The applet and its sessions, from their creation to their close.
#include <gmock/gmock.h>

#include <linux/capability.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "os/files.h"
#include "os/users.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using test::Document;
using test::element;
using test::kNobody;
using test::Message;
using test::Session;
using test::TestHost;
using testing::ElementsAre;
using testing::IsEmpty;

// Each test drives the built library through a TestHost, which starts the applet by itself unless
// it is made with NotStarted. Replies come back straight from send, sendRaw and job, while the
// messages that the library sends on its own are collected by the host and read with waitFor or
// received. Tests that need another user or a process of their own run a body in a child and take
// its return value as the sign of failure. Many tests then look at the disk, since folders left
// behind or made in the wrong place do not show in a reply.
constexpr const char* kSuccess = "<output><result>success</result></output>";
constexpr const char* kError = "<output><result>error</result></output>";
// A different answer from the plain error: a known session that is given no job gets this one,
// while an unknown session key gets kError.
constexpr const char* kFatalError = "<output><result>error</result><errorType>GenericFatalError</errorType></output>";

// The instance ids are not exchanged, and the request id is that of the message that gave the envelope.
void expectAddressedToHost(const Message& message, const char* requestID, bool isAsync) {
  // The eight fields go into one vector so that a mismatch prints them all together. The extra
  // parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_THAT((std::vector{message.targetType, message.targetID, message.targetVersion, message.targetInstanceID,
                           message.sourceID, message.sourceVersion, message.sourceInstanceID, message.requestID}),
              ElementsAre("Applet", hosting::kHostID, hosting::kHostVersion, hosting::kAppletInstanceID,
                          hosting::kAppletID, hosting::kAppletVersion, hosting::kHostInstanceID, requestID));
  EXPECT_EQ(message.isAsync, isAsync);
}

// Has the library make what it makes in the home: the maker's folder, the log folders and the engine's log, into
// which the engine traces its probe of the server where a marker lets it. Answers 1 after a failure, as a child does.
int makeWhatAHostHasMadeInTheHome() {
  TestHost host;
  EXPECT_THAT(host.send("readGlobalNBMPref").leaves(),
              ElementsAre("result=success", "proxyPassword=", "proxyUserName="));
  const test::ScriptedServer server("content");
  const Session session = host.createSession();
  EXPECT_FALSE(host.job(session, "prepareNewDownload",
                        element("serverFilePath", server.url()) + element("localFilePath", test::scratchPath()))
                   .isError());
  // The job's reply comes before the preparation is done, and this message marks its end. Closing
  // the session sooner could cut the probe short, and the log would then lack the trace that a
  // caller looks for.
  host.waitFor("DowloadPrepared");
  host.closeSession(session);
  EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
  // Expectations that fail in a child are unknown to the parent's test, so they have to travel in
  // the return value.
  return testing::Test::HasFailure() ? 1 : 0;
}

TEST(Applet, StartsOnceAndCanStartAgainAfterItsClose) {
  TestHost host(TestHost::Applet::NotStarted);
  const std::string folder = test::scratchPath("self");
  test::writeFile(folder + "/file", "x");
  // The folder named by selfDelete is not touched at the start. It goes when the applet closes,
  // which is how the test tells a real close from closeQuillet, a command that also answers
  // success.
  EXPECT_EQ(host.send("startApplet", element("selfDelete", folder)).xml, "<success/>");
  EXPECT_EQ(host.send("startApplet").xml, kFatalError);
  EXPECT_EQ(host.send("closeQuillet").xml, kSuccess);
  EXPECT_TRUE(os::exists(folder));
  EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
  EXPECT_FALSE(os::exists(folder));

  // The second start names no folder, so this one must survive the close. It would vanish if the
  // applet still remembered the selfDelete of its first start.
  test::makeFolder(folder);
  EXPECT_EQ(host.send("startApplet").xml, "<success/>");
  EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
  EXPECT_TRUE(os::exists(folder));
}

TEST(Applet, CreatesUsesAndClosesBothKindsOfSession) {
  // Held by the tests that make the library acquire the deployment lock. It is declared before the
  // host, so it is let go only after the host is gone.
  const test::MachineLock machine;
  TestHost host;
  // The session type is matched by case: "updatesession" is not refused but gives an
  // InstallSession, as the sessionType in the lock message below shows.
  for (const auto& [asked, kind] : {std::pair{"UpdateSession", "UpdateSession"}, {"updatesession", "InstallSession"}}) {
    const Document created = host.send("createSession", element("sessionType", asked));
    const Session session{created.text("//SessionKey"), created.text("//tempPath")};
    EXPECT_THAT(created.leaves(),
                ElementsAre("result=success", "SessionKey=" + session.key, "tempPath=" + session.tempPath));
    EXPECT_EQ(session.key.size(), 36U);
    EXPECT_TRUE(os::isFolder(session.tempPath));

    EXPECT_EQ(host.job(session, "acquireDeployementLock").xml, kSuccess);
    const Message update = host.waitFor("DeploymentLockUpdate");
    // The message bears the request id of createSession and not that of the job that caused it, so
    // a session keeps the envelope it was created with.
    expectAddressedToHost(update, "createSession", true);
    EXPECT_THAT(update.leaves(),
                ElementsAre("result=success", "SessionKey=" + session.key, std::string("sessionType=") + kind));

    EXPECT_THAT(host.closeSession(session).leaves(), ElementsAre("result=success", "SessionKey=" + session.key));
    EXPECT_FALSE(os::exists(session.tempPath));
    // The first close forgets the key, so a second one is an error like that for a key that never
    // existed.
    EXPECT_EQ(host.closeSession(session).xml, kError);
  }
}

TEST(Applet, ReportsAnAsynchronousCloseBeforeItReplies) {
  TestHost host;
  const Session session = host.createSession();
  // The first round closes the session and the second finds its key gone. Both get the same
  // success as their reply, because the outcome is told only in the CloseSessionResult message.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(host.send("closeSessionAsync", element("SessionKey", session.key)).xml, kSuccess);
  }
  // Read without waiting on purpose: both results must have arrived by the time send returned, or
  // the order promised by the test's name is broken.
  const auto results = host.received("CloseSessionResult");
  ASSERT_EQ(results.size(), 2U);
  // Unlike the lock message of a session, this one is sent in the envelope of startApplet, and it
  // is not marked as asynchronous.
  expectAddressedToHost(results[0], "startApplet", false);
  EXPECT_THAT(results[0].leaves(), ElementsAre("result=success", "SessionKey=" + session.key));
  EXPECT_EQ(results[1].xml, kError);
}

// Root may write anywhere, so a link that a user puts in their home must not lead it out of there.
TEST(Applet, MakesNoFolderThroughALinkInTheHome) {
  if (!os::isRoot()) GTEST_SKIP() << "an ordinary user may write only where it could anyway";
  const std::string elsewhere = test::makeFolder(test::scratchPath("elsewhere"));
  ASSERT_TRUE(os::setOwner(elsewhere, {65534, 65534}));
  // The link must be in place before the host starts, since reading the preferences is what makes
  // the library create its folders under Library.
  ASSERT_EQ(symlink(elsewhere.c_str(), test::homePath("Library").c_str()), 0);
  {
    TestHost host;
    EXPECT_THAT(host.send("readGlobalNBMPref").leaves(), ElementsAre("result=error", "errorType=GenericFatalError"));
    EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
  }
  std::vector<std::string> madeThere;
  os::walkTree(elsewhere, [&](const os::WalkEntry& entry) {
    madeThere.push_back(entry.relativePath);
    return os::Walk::Continue;
  });
  EXPECT_THAT(madeThere, IsEmpty());
  // An empty folder is not enough. Handing the link's target to another owner would also be a
  // change outside the home.
  EXPECT_EQ(os::fileInfo(elsewhere)->owner, (os::Owner{65534, 65534}));
}

// A service given CAP_DAC_OVERRIDE may write anywhere, as root may, though it runs as an ordinary user.
TEST(Applet, MakesNoFolderThroughALinkInTheHomeWhenItMayPassFilePermissions) {
  if (!os::isRoot()) GTEST_SKIP() << "only root can hand capabilities to an ordinary user";
  const std::string elsewhere = test::makeFolder(test::scratchPath("elsewhere"));
  // The home now belongs to the ordinary user, while the folder behind the link stays root's. Only
  // the capability could let the child write there, so anything found in it came through the link.
  ASSERT_TRUE(os::setOwner(test::homePath(), {65534, 65534}));
  ASSERT_EQ(symlink(elsewhere.c_str(), test::homePath("Library").c_str()), 0);
  const int failures = test::asOrdinaryUserKeeping({CAP_DAC_OVERRIDE}, [] {
    TestHost host;
    EXPECT_THAT(host.send("readGlobalNBMPref").leaves(), ElementsAre("result=error", "errorType=GenericFatalError"));
    host.closeSession(host.createSession());
    EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
    return testing::Test::HasFailure() ? 1 : 0;
  });
  // This value means that the child could not be set up, so it has to be told apart before the
  // result is compared with 0.
  if (failures == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let a process keep capabilities";
  EXPECT_EQ(failures, 0);
  std::vector<std::string> madeThere;
  os::walkTree(elsewhere, [&](const os::WalkEntry& entry) {
    madeThere.push_back(entry.relativePath);
    return os::Walk::Continue;
  });
  EXPECT_THAT(madeThere, IsEmpty());
}

// A process that runs as the user may write only where the user could anyway, so it follows their links.
TEST(Applet, FollowsAnOrdinaryUsersLinkInTheHome) {
  const std::string elsewhere = test::makeFolder(test::scratchPath("elsewhere"));
  // The empty zeb.trace is the marker that lets the engine trace. Without it the log would hold no
  // "[TRACE]" for the last check to find.
  test::writeFile(elsewhere + "/Logs/zeb.trace", "");
  ASSERT_EQ(symlink(elsewhere.c_str(), test::homePath("Library").c_str()), 0);
  // The child inherits the mapping. It might not be able to open the build folder once it runs as
  // an ordinary user.
  const hosting::EntryPoints loadedWhileItIsInReach(test::builtPath("libmiravel.so"));
  const int failures = test::asOrdinaryUser(makeWhatAHostHasMadeInTheHome);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(os::isFolder(elsewhere + "/Application Support"));
  const auto log = os::readFile(elsewhere + "/Logs/NimbrelCloud/KNB/YarvoDownload/VKM.log");
  ASSERT_TRUE(log) << log.message();
  EXPECT_THAT(*log, testing::HasSubstr("[TRACE]"));
}

// After su without its dash, root's HOME is another user's home. Were what root makes there its own, that user could
// no longer open their own ~/Library.
TEST(Applet, GivesWhatRootMakesInAnotherUsersHomeToThatUser) {
  if (!os::isRoot()) GTEST_SKIP() << "only root makes folders in another user's home";
  if (os::userAtSeat()) GTEST_SKIP() << "someone is at the seat, so root works in their home and not in HOME";
  ASSERT_TRUE(os::setOwner(test::homePath(), kNobody));
  const hosting::EntryPoints loadedWhileItIsInReach(test::builtPath("libmiravel.so"));
  // Each host runs in a child of its own, so that no thread of the first is left when the second forks.
  const int rootFailures = test::inChildProcess(makeWhatAHostHasMadeInTheHome);
  EXPECT_EQ(rootFailures, 0);
  // Proves that root did make folders here. Otherwise the walk below could find nothing amiss
  // simply because nothing was made.
  ASSERT_TRUE(os::isRegularFile(test::homePath("Library/Logs/NimbrelCloud/KNB/YarvoDownload/VKM.log")));
  std::vector<std::string> notTheirs;
  os::walkTree(test::homePath(), [&](const os::WalkEntry& entry) {
    const auto info = os::fileInfo(entry.path, os::Links::NoFollow);
    // Only folders count, since it is a folder owned by root that would shut the user out of what
    // lies below it. Links are judged by themselves and not by their target.
    if (entry.kind == os::FileKind::Folder && info->owner != kNobody) notTheirs.push_back(entry.relativePath);
    return os::Walk::Continue;
  });
  EXPECT_THAT(notTheirs, IsEmpty());

  // Nobody with no capability at all, and the owners left as root made them.
  const int userFailures = test::asOrdinaryUserKeeping({}, [] {
    // The preferences are answered without a started applet, so this checks just what the user
    // needs: to get through the folders that root made.
    TestHost host(TestHost::Applet::NotStarted);
    EXPECT_THAT(host.send("readGlobalNBMPref").leaves(),
                ElementsAre("result=success", "proxyPassword=", "proxyUserName="));
    return testing::Test::HasFailure() ? 1 : 0;
  });
  if (userFailures == test::kNotAllowedHere) GTEST_SKIP() << "the machine does not let root become another user";
  EXPECT_EQ(userFailures, 0);
}

TEST(Applet, AnswersJobsThatItCannotRun) {
  TestHost host;
  const Session session = host.createSession();
  // closeSession is a command and not a job, so the known session answers it with an empty reply
  // and not with an error.
  EXPECT_EQ(host.job(session, "closeSession").xml, "");
  EXPECT_EQ(host.send("PerformSessionJob", element("SessionKey", session.key)).xml, kFatalError);
  EXPECT_EQ(host.job({.key = "unknown"}, "releaseCurrentDeploymentLock").xml, kError);
  for (const char* command : {"PerformSessionJob", "closeSessionSync"}) {
    EXPECT_EQ(host.send(command).xml, kError);
    // The closing vkmargs tag is left out, so the arguments cannot be parsed. The key in them is
    // valid, yet the answer is the same as for no arguments at all.
    EXPECT_EQ(host.sendRaw(command, "<vkmargs>" + element("SessionKey", session.key)).xml, kError);
  }
}

TEST(Applet, ClosesItsOpenSessionsWithoutAReport) {
  TestHost host;
  const Session sessions[] = {host.createSession(), host.createSession("UpdateSession")};
  EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
  for (const Session& session : sessions) {
    EXPECT_FALSE(os::exists(session.tempPath));
    EXPECT_EQ(host.closeSession(session).xml, kError);
  }
  // Sessions that the applet closes itself produce no CloseSessionResult, unlike those closed with
  // closeSessionAsync.
  EXPECT_THAT(host.received(), IsEmpty());
}

TEST(Applet, MayBeClosedFromInsideANotification) {
  const test::MachineLock machine;
  TestHost host;
  const Session session = host.createSession();
  // The close runs while the job that caused the message has yet to return. A lock held across the
  // callback and needed by the close would hang here, and the job must still answer success
  // afterwards.
  host.onNotification([&](const Message&) { EXPECT_EQ(host.send("closeApplet").xml, kSuccess); });
  EXPECT_EQ(host.job(session, "acquireDeployementLock").xml, kSuccess);
  EXPECT_THAT(host.receivedNames(), ElementsAre("DeploymentLockUpdate"));
  EXPECT_FALSE(os::exists(session.tempPath));
}

TEST(Applet, StandsManyThreadsCreatingUsingAndClosingAtOnce) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  TestHost host;
  std::atomic<int> working = kThreads;
  const auto work = [&] {
    std::vector<std::string> folders;
    for (int round = 0; round < kRounds; ++round) {
      const Session session = host.createSession(round % 2 ? "UpdateSession" : "InstallSession");
      folders.push_back(session.tempPath);
      // Uses the session from a second thread while this one closes it. In rounds 1 and 2 of every
      // three it repeats the job until the session is gone. In rounds 0, 3, 6 and so on it runs
      // the job once, because nobody here closes that session and the loop might not end. The
      // jthread joins at the end of each round.
      const std::jthread user([&] {
        while (host.job(session, "releaseCurrentDeploymentLock").xml == kSuccess && round % 3 != 0) {
        }
      });
      host.send("setProxyCredentials", element("password", session.key));
      if (round % 3 != 0)
        host.send(round % 3 == 1 ? "closeSessionSync" : "closeSessionAsync", element("SessionKey", session.key));
    }
    --working;
    return folders;
  };
  std::vector<std::future<std::vector<std::string>>> threads;
  for (int i = 0; i < kThreads; ++i) threads.push_back(std::async(std::launch::async, work));
  // Restarts the applet under the workers until one is left. Each pass ends with a start, so the
  // last worker goes on with a running applet.
  while (working > 1) {
    EXPECT_EQ(host.send("closeApplet").xml, kSuccess);
    EXPECT_EQ(host.send("startApplet").xml, "<success/>");
    std::this_thread::yield();
  }
  // All workers must be done before the last close. A session created after it would keep its
  // folder, and the check below would fail.
  for (auto& thread : threads) thread.wait();
  host.send("closeApplet");
  for (auto& thread : threads) {
    for (const std::string& folder : thread.get()) EXPECT_FALSE(os::exists(folder));
  }
}

}  // namespace
}  // namespace miravel
