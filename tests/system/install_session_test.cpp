// Installing the sample product through the built library and the stand-in deployment engine.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <regex>

#include "os/clock.h"
#include "os/descriptor.h"
#include "os/files.h"
#include "os/process.h"
#include "os/process_table.h"
#include "os/semaphores.h"
#include "os/volumes.h"
#include "support/disk_image.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/servers.h"
#include "support/small_volume.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using test::element;
using test::Message;
using test::scratchPath;
using test::Session;
using test::TestHost;
using testing::Contains;
using testing::ElementsAre;
using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

// Slow enough that the engine is still at work when a request reaches it, whatever the machine's load.
const std::string kCrawling = "<deployArgs><arg>--pace=600000</arg></deployArgs>";

bool isDeploymentLockHeld() {
  const auto set = os::SemaphoreSet::open(*os::semaphoreKey("/tmp", 36875944));
  return set && set->value(0).valueOr(1) == 0;
}

// By name, since a sanitizer has threads of its own.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  for (const auto& task : os::listFolder("/proc/self/task").valueOr({})) {
    const auto name = os::readFile("/proc/self/task/" + task.name + "/comm");
    if (name && *name != test::readFile("/proc/self/comm")) names.push_back(*name);
  }
  return names;
}

bool run(const std::string& program, const std::vector<std::string>& arguments) {
  return os::succeeds(
      {.program = program, .arguments = arguments, .output = os::kInheritedStream, .errors = os::kInheritedStream});
}

std::string deployment(const std::string& action, const std::string& media, const std::string& installDir) {
  return "<deploymentXml><Deployment>" + element("action", action) + element("media", media) +
         element("installDir", installDir) + "</Deployment></deploymentXml>";
}

std::string exitCode(TestHost& host) {
  return host.waitFor("InstallProgress", "/output/isComplete", "true").text("/output/exitCode");
}

std::string isInstalled(TestHost& host) {
  return host.send("getIfProdInstalled", element("yarvoCode", "SKETCH")).text("/result/installed");
}

test::Document launchPath(TestHost& host) {
  return host.send("getLaunchPathForKELPProductCodes", element("productCode", "SKETCH"));
}

// How many programs that this process started read the pipe that the library writes its requests to.
int enginesOnThePipes() {
  int engines = 0;
  for (const os::ProcessRecord& process : os::processRecords().valueOr({})) {
    if (process.parent != getpid()) continue;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(process.pid) + "/fd", error)) {
      if (std::filesystem::read_symlink(fd.path(), error) == "/tmp/zebwr_deployrd") {
        ++engines;
        break;
      }
    }
  }
  return engines;
}

// Whether the stand-in engine, whose standard error goes to the file, has ended on an abort request.
bool hasHeardTheAbort(const std::string& errors) {
  return os::readFile(errors).valueOr("").find("Setup: aborted") != std::string::npos;
}

// Sends the standard error of this process, and of the programs that it starts, to a file while it lives.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const std::string& path) : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    if (const auto file = os::Descriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
      dup2(file->get(), STDERR_FILENO);
    }
  }
  StandardErrorToFile(const StandardErrorToFile&) = delete;
  StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;
  ~StandardErrorToFile() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  const int saved_;
};

// The helper's request, for an engine that opens the pipes `delay` seconds after the helper has answered. Each launch
// needs a script of its own: a shell reads its script as it goes.
Message startingLate(const Message& request, const std::string& script, const std::string& delay) {
  const std::string lateEngine =
      test::writeScript(script, "sleep " + delay + "\nexec '" + request.text("//actionArgs/execPath") + "' \"$@\"");
  Message late = request;
  late.xml = std::regex_replace(request.xml, std::regex("<execPath>[^<]*</execPath>"),
                                "<execPath>" + lateEngine + "</execPath>");
  return late;
}

// Runs the operation, and closes the session from inside the first notification that has the path.
void expectACloseFromInside(TestHost& host, const Session& session, const std::string& path,
                            const std::string& operation, const std::string& arguments = "") {
  std::atomic<bool> closed = false;
  host.onNotification([&](const Message& message) {
    if (!message.find(path)) return;
    host.closeSession(session);
    closed = true;
  });
  host.job(session, operation, arguments);
  EXPECT_TRUE(test::eventually([&] { return closed && threadNames().empty(); }));
  EXPECT_FALSE(os::exists(session.tempPath));
  host.onNotification(nullptr);
}

class InstallSession : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run(test::sourcePath("standins/furnish-root"), {test::builtPath(""), test::rootPath()}));
    ASSERT_TRUE(run(test::sourcePath("standins/medium/make-medium"), {test::builtPath(""), scratchPath("medium")}));
    machine.emplace();
  }

  std::string install() const { return deployment("install", contents, installDir); }
  bool holdsTheProduct(const std::string& folder) const {
    return run("diff", {"-r", contents + "/payloads/SKETCH", folder});
  }

  const std::string contents = scratchPath("medium/contents");
  const std::string installDir = test::rootPath("Applications/Sketch");
  std::optional<test::MachineLock> machine;
};

TEST_F(InstallSession, TakesAProductFromTheServerToItsLaunchPath) {
  if (const auto obstacle = test::DiskImage::obstacle()) GTEST_SKIP() << *obstacle;
  const test::DiskImage detachesAfterAFailure(scratchPath("unused.dmg"));
  const test::BusyboxServer server(scratchPath("medium"));
  TestHost host;
  const Session session = host.createSession();
  const auto fetch = [&](const std::string& name) {
    return element("serverFilePath", server.url(name)) + element("localFilePath", session.tempPath) +
           element("localFileName", name);
  };

  ASSERT_FALSE(host.job(session, "downloadCompleteFileSync", fetch("sketch.validation.xml")).isError());
  const std::string validation = element("validationFilePath", session.tempPath + "/sketch.validation.xml");
  ASSERT_FALSE(host.job(session, "prepareNewDownload", fetch("sketch.dmg") + validation).isError());
  host.job(session, "startDownload");
  host.waitFor("DownloadProgress", "/output/isComplete", "true");

  host.job(session, "performPostDownloadAction",
           element("actionType", "dmgMount") + element("filePath", session.tempPath + "/sketch.dmg") +
               element("outputPath", scratchPath("volume")));
  const std::string volume = host.waitFor("ExtractionProgress").text("/output/extractedPath");
  const auto media = host.job(session, "fetchMediaInformation", element("mediaPath", volume));
  host.job(session, "startInstallation", deployment("install", media.text("/output/mediaPayloadPath"), installDir));
  EXPECT_THAT(host.waitFor("InstallProgress").find("/output/installationPercent"), testing::Optional(testing::_));
  EXPECT_EQ(exitCode(host), "0");
  EXPECT_FALSE(host.send("unmountDmg", element("dirPath", volume)).isError());
  host.closeSession(session);

  EXPECT_TRUE(holdsTheProduct(installDir));
  EXPECT_TRUE(os::mayAccess(installDir + "/Sketch.app/Contents/MacOS/Sketch", X_OK));
  EXPECT_EQ(isInstalled(host), "true");
  EXPECT_EQ(host.send("getProductInstalledDirectoryForProduct", element("yarvoCode", "SKETCH")).text("//installDir"),
            installDir);
  EXPECT_EQ(launchPath(host).text("/output/launchPath"), installDir + "/Sketch.app");

  EXPECT_FALSE(isDeploymentLockHeld());
  EXPECT_NE(os::volumeOf(volume)->mountPoint, volume);
  EXPECT_FALSE(os::exists(session.tempPath));
  EXPECT_TRUE(test::eventually([] { return threadNames().empty(); })) << testing::PrintToString(threadNames());
}

TEST_F(InstallSession, AnOrdinaryUserInstallsAndUninstallsInAScratchRoot) {
  const auto life = [&] {
    TestHost host;
    const Session session = host.createSession();
    host.job(session, "startInstallation", install());
    EXPECT_EQ(exitCode(host), "0");
    EXPECT_TRUE(holdsTheProduct(installDir));
    EXPECT_EQ(isInstalled(host), "true");
    EXPECT_EQ(launchPath(host).text("/output/launchPath"), installDir + "/Sketch.app");

    test::writeFile(installDir + "/notes.txt", "the user's own");
    host.job(session, "startInstallation",
             deployment("uninstall", contents, installDir) + element("mode", "Uninstall"));
    EXPECT_EQ(exitCode(host), "0");
    EXPECT_EQ(isInstalled(host), "false");
    EXPECT_TRUE(launchPath(host).isError());
    EXPECT_THAT(*os::listFolder(installDir), ElementsAre(testing::Field(&os::FolderEntry::name, "notes.txt")));
    EXPECT_TRUE(isDeploymentLockHeld());
    host.closeSession(session);
    EXPECT_FALSE(isDeploymentLockHeld());
    return HasFailure() ? 1 : 0;
  };
  if (test::asOrdinaryUser([] { return os::mayAccess(test::builtPath("libmiravel.so"), R_OK) ? 0 : 1; }) != 0) {
    GTEST_SKIP() << "an ordinary user cannot read the build";
  }
  EXPECT_EQ(test::asOrdinaryUser(life), 0);
}

TEST_F(InstallSession, AFailedOrAbortedInstallationLeavesNothingAndTheNextWorks) {
  TestHost host;
  const Session session = host.createSession();
  host.job(session, "startInstallation", deployment("install", scratchPath("nowhere"), installDir));
  EXPECT_THAT(host.waitFor("InstallError").leaves(),
              ElementsAre("exitCode=3", "errorType=DECode", "SessionKey=" + session.key));
  EXPECT_EQ(exitCode(host), "3");

  host.job(session, "startInstallation", install() + kCrawling);
  host.job(session, "abortCurrentInstallation");
  EXPECT_EQ(exitCode(host), "1");
  EXPECT_FALSE(os::exists(installDir));

  host.job(session, "startInstallation", install());
  EXPECT_EQ(exitCode(host), "0");
  EXPECT_TRUE(holdsTheProduct(installDir));
}

TEST_F(InstallSession, AnotherProcessWaitsUntilAPausedInstallationHasEnded) {
  TestHost host;
  const Session session = host.createSession();
  // A request that is sent before the launch is the first thing that the engine reads.
  host.answerHelperWith([&](const Message& request) {
    host.job(session, "pauseCurrentInstallation");
    return host.realHelper(request);
  });
  host.job(session, "startInstallation", install());

  const std::string otherDir = scratchPath("other");
  const std::string conversation = "send createSession\njob startInstallation " +
                                   deployment("install", contents, otherDir) +
                                   "\nwait InstallProgress isComplete=true exitCode=0\n";
  auto other =
      std::async(std::launch::async, run, test::builtPath("miravel-host"),
                 std::vector<std::string>{"-q", "-f", test::writeFile(scratchPath("conversation"), conversation)});
  EXPECT_EQ(other.wait_for(2500ms), std::future_status::timeout);
  EXPECT_FALSE(os::exists(otherDir));
  EXPECT_FALSE(os::exists(installDir));

  host.job(session, "resumeCurrentInstallation");
  EXPECT_EQ(exitCode(host), "0");
  EXPECT_TRUE(other.get());
  EXPECT_TRUE(holdsTheProduct(installDir));
  EXPECT_TRUE(holdsTheProduct(otherDir));
}

TEST_F(InstallSession, AClosedSessionHasItsEngineAbortAndHearsHowItEnded) {
  TestHost host;
  const Session session = host.createSession();
  host.job(session, "startInstallation", install() + kCrawling);
  host.closeSession(session);
  // The engine could still tell its end, so the abort reached it before the library hung up.
  const auto ends = host.received("InstallProgress");
  ASSERT_THAT(ends, testing::Not(testing::IsEmpty()));
  EXPECT_EQ(ends.back().text("/output/isComplete"), "true");
  EXPECT_EQ(ends.back().text("/output/exitCode"), "1");
  EXPECT_FALSE(isDeploymentLockHeld());
  EXPECT_FALSE(os::exists(installDir));
}

// A UI host answers the helper's request on its main thread, which meanwhile sends commands: each returns, the lock
// stays held through the launch, and the engine that the answer starts hears what the commands asked for, as if each
// had been carried out in the order sent. A start that waits for a launch that was given up holds its place in that
// order, and the given-up engine, however late it comes, never meets the next one on the pipes.
TEST_F(InstallSession, AHostThatAnswersTheLaunchOnItsMainThreadMaySendAnyCommandMeanwhile) {
  enum class Then {
    LockGoes,          // The installation goes on until the host aborts it.
    RunEnds,           // The engine is told to abort, and the lock goes.
    LockStays,         // The installation goes on under the lock, until the close.
    RunEndsLockStays,  // The engine is told to abort, and the session keeps the lock until the close.
    EngineAborts,
    EngineCompletes,
    StartsAgain,  // Answered soon on another thread: the second start launches an engine of its own.
    StartIsRefused,
    // The second start installs elsewhere, and the first engine ends on the abort having installed nothing.
    SecondInstalls,
    SecondAborts,
    SecondStaysPaused,
    SecondGoesOnWithoutTheLock,
  };
  enum class Helper {
    AnswersOnceConnected,  // Once the engine has opened the pipes, or has ended on an abort that was there already.
    AnswersAtSpawn,        // As a real one does: the engine may take a while to open the pipes.
    StartsTheEngineLate,   // Its engine opens the pipes 1.5 s after the answer.
  };
  enum class Answer {
    AfterTheCommands,   // The commands are sent during the launch; a start among them waits aside for the answer.
    WhileTheLastWaits,  // 0.5 s after the last command, a start, was sent.
    BeforeTheLast,      // The last command goes once the first start has replied.
  };
  struct Row {
    std::vector<std::string> commands;
    Then then;
    Helper helper = Helper::AnswersOnceConnected;
    Answer answer = Answer::AfterTheCommands;
  };
  const std::vector<std::string> fetchAcquireStart = {"fetchMediaInformation", "acquireDeployementLock",
                                                      "startInstallation"};
  const std::vector<std::string> fetchStart = {"fetchMediaInformation", "startInstallation"};
  const auto whileTheStartWaits = [](const std::string& command) {
    return std::vector<std::string>{"fetchMediaInformation", "startInstallation", command};
  };
  const Row rows[] = {
      {{"releaseCurrentDeploymentLock"}, Then::LockGoes},
      {{"fetchMediaInformation"}, Then::RunEnds},
      {{"closeSessionSync"}, Then::RunEnds},
      {{"closeSessionAsync"}, Then::RunEnds},
      {{"closeApplet"}, Then::RunEnds},
      {{"releaseCurrentDeploymentLock", "acquireDeployementLock"}, Then::LockStays},
      {{"fetchMediaInformation", "acquireDeployementLock"}, Then::RunEndsLockStays},
      {{"abortCurrentInstallation"}, Then::EngineAborts},
      {{"pauseCurrentInstallation", "resumeCurrentInstallation"}, Then::EngineCompletes},
      {fetchStart, Then::StartsAgain, Helper::AnswersOnceConnected, Answer::WhileTheLastWaits},
      {fetchStart, Then::StartIsRefused},
      {fetchAcquireStart, Then::SecondInstalls, Helper::AnswersAtSpawn, Answer::WhileTheLastWaits},
      {fetchAcquireStart, Then::SecondInstalls, Helper::AnswersAtSpawn, Answer::BeforeTheLast},
      {fetchAcquireStart, Then::SecondInstalls, Helper::StartsTheEngineLate, Answer::WhileTheLastWaits},
      {fetchAcquireStart, Then::SecondInstalls, Helper::StartsTheEngineLate, Answer::BeforeTheLast},
      {fetchStart, Then::SecondInstalls, Helper::AnswersAtSpawn, Answer::WhileTheLastWaits},
      {fetchStart, Then::SecondInstalls, Helper::StartsTheEngineLate, Answer::BeforeTheLast},
      {whileTheStartWaits("abortCurrentInstallation"), Then::SecondAborts, Helper::AnswersAtSpawn},
      {whileTheStartWaits("pauseCurrentInstallation"), Then::SecondStaysPaused, Helper::AnswersAtSpawn},
      {whileTheStartWaits("releaseCurrentDeploymentLock"), Then::SecondGoesOnWithoutTheLock, Helper::AnswersAtSpawn},
  };
  for (const Row& row : rows) {
    const std::string number = std::to_string(&row - rows);
    SCOPED_TRACE(number + ": " + testing::PrintToString(row.commands));
    const bool secondStart = row.then >= Then::SecondInstalls;
    // Given up, the first engine must not install; otherwise it is slow enough to be at work when a request comes.
    const bool crawls = row.then != Then::EngineCompletes && !secondStart;
    const std::string otherDir = scratchPath("other" + number);
    const std::string errors = scratchPath(number + ".errors");
    const StandardErrorToFile engineErrors(errors);
    TestHost host;
    const Session session = host.createSession();
    std::atomic<int> launches = 0;
    os::Event requested;
    os::Event answered;
    host.answerHelperWith([&](const Message& request) {
      ++launches;
      requested.set();
      answered.wait();
      if (row.helper == Helper::StartsTheEngineLate) {
        return host.realHelper(
            startingLate(request, scratchPath(number + ".late-engine-" + std::to_string(launches)), "1.5"));
      }
      const std::string answer = host.realHelper(request);
      // Else the library could hang up first. An abort that is already in the pipe ends the engine at once.
      if (row.helper == Helper::AnswersOnceConnected) {
        EXPECT_TRUE(test::eventually([&] { return enginesOnThePipes() > 0 || hasHeardTheAbort(errors); }));
      }
      return answer;
    });
    const std::string first = install() + (crawls ? kCrawling : "");
    // Paced so that it is still at work when its start has replied, and lasts but a moment.
    const std::string pace =
        row.then == Then::SecondGoesOnWithoutTheLock ? kCrawling : "<deployArgs><arg>--pace=300</arg></deployArgs>";
    const std::string second = secondStart ? deployment("install", contents, otherDir) + pace : first;
    auto started = std::async(std::launch::async, [&] { return host.job(session, "startInstallation", first); });
    requested.wait();

    const auto sendOne = [&](const std::string& command) {
      if (command == "closeApplet") return host.send(command);
      if (command.starts_with("closeSession")) return host.send(command, element("SessionKey", session.key));
      if (command == "fetchMediaInformation") return host.job(session, command, element("mediaPath", contents));
      return host.job(session, command, command == "startInstallation" ? second : "");
    };
    std::future<test::Document> waitingStart;
    auto sent = std::async(std::launch::async, [&] {
      std::vector<test::Document> replies;
      for (size_t index = 0; index < row.commands.size(); ++index) {
        const std::string& command = row.commands[index];
        const bool last = index + 1 == row.commands.size();
        if (last && row.answer == Answer::BeforeTheLast) {
          answered.set();
          started.wait();
        }
        if (command == "startInstallation" && !last) {
          waitingStart = std::async(std::launch::async, sendOne, command);
          // Long enough for the start to be waiting for the given-up launch.
          std::this_thread::sleep_for(500ms);
        } else {
          replies.push_back(sendOne(command));
        }
      }
      return replies;
    });
    if (row.answer == Answer::WhileTheLastWaits) {
      std::this_thread::sleep_for(500ms);
      answered.set();
    }
    EXPECT_EQ(sent.wait_for(20s), std::future_status::ready);
    if (row.answer == Answer::AfterTheCommands) {
      EXPECT_TRUE(isDeploymentLockHeld());
    }
    answered.set();
    EXPECT_FALSE(started.get().isError());
    auto replies = sent.get();
    if (waitingStart.valid()) replies.push_back(waitingStart.get());
    if (row.commands.front() == "fetchMediaInformation") {
      EXPECT_EQ(replies.front().text("/output/mediaPayloadPath"), contents);
    }

    switch (row.then) {
      case Then::LockGoes:
        EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
        host.job(session, "abortCurrentInstallation");
        EXPECT_EQ(exitCode(host), "1");
        break;
      case Then::LockStays:
      case Then::RunEndsLockStays:
        EXPECT_TRUE(test::eventually([&] { return enginesOnThePipes() > 0 || hasHeardTheAbort(errors); }));
        EXPECT_TRUE(isDeploymentLockHeld());
        if (row.then == Then::RunEndsLockStays) {
          EXPECT_TRUE(test::eventually([&] { return hasHeardTheAbort(errors); }));
          EXPECT_TRUE(isDeploymentLockHeld());
        }
        host.closeSession(session);
        break;
      case Then::EngineAborts:
        EXPECT_EQ(exitCode(host), "1");
        break;
      case Then::EngineCompletes:
        EXPECT_EQ(exitCode(host), "0");
        EXPECT_TRUE(holdsTheProduct(installDir));
        break;
      case Then::StartsAgain:
        EXPECT_EQ(launches, 2);
        EXPECT_EQ(replies.back().text("/output/result"), "success");
        host.closeSession(session);
        break;
      case Then::StartIsRefused:
        EXPECT_EQ(launches, 1);
        EXPECT_EQ(replies.back().text("/output/errorType"), "GenericFatalError");
        break;
      case Then::SecondInstalls:
        EXPECT_EQ(replies.back().text("/output/result"), "success");
        // The second engine has answered, and is still at work.
        EXPECT_EQ(enginesOnThePipes(), 1);
        EXPECT_EQ(exitCode(host), "0");
        EXPECT_TRUE(holdsTheProduct(otherDir));
        break;
      case Then::SecondAborts:
        EXPECT_EQ(replies.back().text("/output/result"), "success");
        EXPECT_EQ(exitCode(host), "1");
        EXPECT_FALSE(os::exists(otherDir));
        break;
      case Then::SecondStaysPaused:
        EXPECT_EQ(replies.back().text("/output/result"), "success");
        // Unpaused, it would be done long before.
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(enginesOnThePipes(), 1);
        EXPECT_THAT(host.receivedNames(), testing::Not(Contains("InstallProgress")));
        host.job(session, "resumeCurrentInstallation");
        EXPECT_EQ(exitCode(host), "0");
        EXPECT_TRUE(holdsTheProduct(otherDir));
        break;
      case Then::SecondGoesOnWithoutTheLock:
        EXPECT_EQ(replies.back().text("/output/result"), "success");
        EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
        EXPECT_EQ(enginesOnThePipes(), 1);
        host.job(session, "abortCurrentInstallation");
        EXPECT_EQ(exitCode(host), "1");
        break;
      case Then::RunEnds:
        break;
    }
    if (secondStart) {
      EXPECT_EQ(launches, 2);
      EXPECT_TRUE(hasHeardTheAbort(errors)) << test::readFile(errors);
      EXPECT_FALSE(os::exists(installDir));
    }
    EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
    if (crawls) {
      EXPECT_TRUE(test::eventually([&] { return hasHeardTheAbort(errors); })) << test::readFile(errors);
      EXPECT_FALSE(os::exists(installDir));
    }
    os::removeTree(installDir);
  }
}

// A UI host may hold the run's thread in a notification while it gives the run up and starts again, there or on its
// main thread, which the notification waits for. The next run begins once the given-up engine has gone.
TEST_F(InstallSession, AHostThatHoldsANotificationMayGiveTheRunUpAndStartAgain) {
  using Restart = std::pair<test::Document, std::chrono::steady_clock::duration>;
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "from inside the notification" : "from a thread that the notification waits for");
    const std::string name = inside ? "again-inside" : "again-aside";
    const std::string otherDir = scratchPath(name);
    const std::string errors = scratchPath(name + ".errors");
    const StandardErrorToFile engineErrors(errors);
    TestHost host;
    const Session session = host.createSession();
    std::atomic<int> launches = 0;
    host.answerHelperWith([&](const Message& request) {
      ++launches;
      return host.realHelper(request);
    });
    std::promise<Restart> restarted;
    std::atomic<bool> first = true;
    host.onNotification([&](const Message& message) {
      if (message.name != "InstallProgress" || !first.exchange(false)) return;
      const auto restart = [&] {
        host.job(session, "fetchMediaInformation", element("mediaPath", contents));
        const auto began = std::chrono::steady_clock::now();
        const test::Document reply = host.job(session, "startInstallation", deployment("install", contents, otherDir));
        restarted.set_value({reply, std::chrono::steady_clock::now() - began});
      };
      if (inside) {
        restart();
      } else {
        std::async(std::launch::async, restart).get();
      }
    });
    // Slow enough that the engine is still at work when the host gives it up.
    host.job(session, "startInstallation", install() + "<deployArgs><arg>--pace=1000</arg></deployArgs>");
    auto restart = restarted.get_future();
    ASSERT_EQ(restart.wait_for(60s), std::future_status::ready);
    const auto [reply, took] = restart.get();
    EXPECT_EQ(reply.text("/output/result"), "success");
    EXPECT_LT(took, 10s);
    EXPECT_EQ(exitCode(host), "0");
    EXPECT_EQ(launches, 2);
    EXPECT_TRUE(holdsTheProduct(otherDir));
    EXPECT_TRUE(hasHeardTheAbort(errors)) << test::readFile(errors);
    EXPECT_FALSE(os::exists(installDir));
    EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
    host.onNotification(nullptr);
  }
}

// A fetch ends a start that waits in line behind another session's run: it launches nothing.
TEST_F(InstallSession, AStartThatAFetchGivesUpInLineLaunchesNothing) {
  TestHost host;
  const Session session = host.createSession();
  const Session other = host.createSession();
  std::atomic<int> launches = 0;
  host.answerHelperWith([&](const Message& request) {
    // The other session's engine reads this first, and waits.
    if (++launches == 1) host.job(other, "pauseCurrentInstallation");
    return host.realHelper(request);
  });
  host.job(session, "acquireDeployementLock");
  const std::string otherDir = scratchPath("other");
  auto others = std::async(std::launch::async, [&] {
    return host.job(other, "startInstallation", deployment("install", contents, otherDir));
  });
  std::this_thread::sleep_for(500ms);
  host.job(session, "releaseCurrentDeploymentLock");

  // The other session has the turn, and keeps it while the lock is handed over: this start waits in line behind it.
  auto mine = std::async(std::launch::async, [&] { return host.job(session, "startInstallation", install()); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host.job(session, "fetchMediaInformation", element("mediaPath", contents)).text("/output/mediaPayloadPath"),
            contents);
  const bool endedInLine = mine.wait_for(5s) == std::future_status::ready;
  EXPECT_EQ(others.get().text("/output/result"), "success");
  host.job(other, "resumeCurrentInstallation");
  EXPECT_TRUE(endedInLine);
  EXPECT_EQ(mine.get().text("/output/errorType"), "GenericFatalError");
  EXPECT_EQ(host.waitFor("InstallError").text("/output/SessionKey"), session.key);
  EXPECT_EQ(exitCode(host), "0");
  EXPECT_EQ(launches, 1);
  EXPECT_TRUE(holdsTheProduct(otherDir));
  EXPECT_FALSE(os::exists(installDir));
  EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
}

// A session that is closed while its launch is out leaves the pipes and the lock to its engine, which starts late; the
// next session's start waits for them, and installs.
TEST_F(InstallSession, AClosedSessionsLateEngineNeverMeetsTheNextSessionsRun) {
  const std::string errors = scratchPath("closed.errors");
  const StandardErrorToFile engineErrors(errors);
  TestHost host;
  const Session session = host.createSession();
  const Session other = host.createSession();
  std::atomic<int> launches = 0;
  os::Event requested;
  host.answerHelperWith([&](const Message& request) {
    if (++launches > 1) return host.realHelper(request);
    requested.set();
    std::this_thread::sleep_for(1s);
    return host.realHelper(startingLate(request, scratchPath("closed.late-engine"), "2.5"));
  });
  std::atomic<bool> over = false;
  std::atomic<int> most = 0;
  auto watching = std::async(std::launch::async, [&] {
    for (; !over; std::this_thread::sleep_for(5ms)) most = std::max(most.load(), enginesOnThePipes());
  });

  auto closedStart = std::async(std::launch::async, [&] { return host.job(session, "startInstallation", install()); });
  requested.wait();
  const std::string otherDir = scratchPath("other");
  // Still at work when an engine that came too soon would meet it.
  auto others = std::async(std::launch::async, [&] {
    return host.job(other, "startInstallation",
                    deployment("install", contents, otherDir) + "<deployArgs><arg>--pace=200</arg></deployArgs>");
  });
  std::this_thread::sleep_for(300ms);
  host.closeSession(session);
  closedStart.get();
  EXPECT_EQ(others.get().text("/output/result"), "success");
  EXPECT_EQ(exitCode(host), "0");
  over = true;
  watching.get();

  EXPECT_EQ(most, 1);
  EXPECT_EQ(launches, 2);
  EXPECT_TRUE(holdsTheProduct(otherDir));
  EXPECT_FALSE(os::exists(installDir));
  EXPECT_TRUE(hasHeardTheAbort(errors)) << test::readFile(errors);
  EXPECT_TRUE(test::eventually([] { return !isDeploymentLockHeld(); }));
}

TEST_F(InstallSession, ClosesFromInsideAProgressNotification) {
  TestHost host;
  const Session session = host.createSession();
  expectACloseFromInside(host, session, "/output/installationPercent", "startInstallation", install());
  EXPECT_FALSE(isDeploymentLockHeld());
  EXPECT_THAT(host.received("InstallProgress"), testing::SizeIs(1));
}

// Here the session's memory goes too, on a thread of the download that it owned.
TEST(DownloadingSession, ClosesFromInsideItsLastNotification) {
  test::writeFile(scratchPath("served/file"), "content");
  const test::BusyboxServer server(scratchPath("served"));
  TestHost host;
  const Session session = host.createSession();
  host.job(session, "prepareNewDownload",
           element("serverFilePath", server.url("file")) + element("localFilePath", scratchPath()));
  expectACloseFromInside(host, session, "/output/isComplete", "startDownload");
  EXPECT_EQ(test::readFile(scratchPath("file")), "content");
}

// A file that the host may have a copy of already.
class WholeFileDownload : public testing::Test {
 protected:
  std::string fetch(const test::ScriptedServer& from, const std::string& more = "") const {
    return element("serverFilePath", from.url()) + element("localFilePath", folder) +
           element("localFileName", "a.dmg") + more;
  }
  static std::string headers(const std::string& name, const std::string& value) {
    return "<headerData>" + element(name, value) + "</headerData>";
  }
  // "Not Modified" for a request that names the file's present entity tag.
  void confirmCopies() {
    server.script([](const Request& asked, Reply& reply) {
      const auto tag = reply.headers.find("ETag");
      const auto named = asked.headers.find("If-None-Match");
      if (named != asked.headers.end() && named->second == tag->second) reply = {.status = 304, .headers = {*tag}};
    });
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : os::listFolder(folder).valueOr({})) names.push_back(entry.name);
    return names;
  }
  // The validation file that describes `content`, as an argument.
  static std::string validating(const std::string& content) {
    const std::string validationFile = scratchPath("a.xml");
    EXPECT_TRUE(os::succeeds({.program = test::builtPath("standins/write-validation-file"),
                              .arguments = {test::writeFile(scratchPath("original"), content), validationFile},
                              .output = os::kInheritedStream,
                              .errors = os::kInheritedStream}));
    return element("validationFilePath", validationFile);
  }
  // The answer for a file that its validation file does not describe.
  std::vector<std::string> invalidFile() const {
    return {"result=error",        "SessionKey=" + session.key,     "qvrErrorType=-60",      "qvrErrorCode=417",
            "isRecoverable=false", "errorType=InvalidDownloadFile", "fullFilePath=" + target};
  }

  const std::string folder = test::makeFolder(scratchPath("downloads"));
  const std::string target = folder + "/a.dmg";
  const std::string asksWhetherChanged = headers("If-None-Match", "\"v1\"");
  test::ScriptedServer server{test::randomBytes(300'000)};
  TestHost host;
  const Session session = host.createSession();
};

const std::string kStream = element("skipHeadCall", "true");

TEST_F(WholeFileDownload, KeepsTheCopyThatTheServerConfirms) {
  confirmCopies();
  const std::string copy = test::randomBytes(300'000, 2);
  for (const std::string& mode : {std::string(), kStream}) {
    test::writeFile(target, copy);
    EXPECT_FALSE(host.job(session, "downloadCompleteFile", fetch(server, asksWhetherChanged + mode)).isError());
    EXPECT_THAT(host.waitFor("DownloadProgress").leaves(),
                ElementsAre("bytesDownloaded=0", "downloadSpeed=0.00", "SessionKey=" + session.key, "isComplete=true",
                            "ETAG=\"v1\""));
    EXPECT_FALSE(host.job(session, "downloadCompleteFileSync", fetch(server, asksWhetherChanged + mode)).isError());
    EXPECT_EQ(test::readFile(target), copy) << mode;
    EXPECT_THAT(files(), ElementsAre("a.dmg"));
  }
  EXPECT_THAT(host.receivedNames(), testing::Not(testing::Contains("DownloadError")));
}

TEST_F(WholeFileDownload, FailsWhenTheServerConfirmsACopyThatIsNotThere) {
  confirmCopies();
  for (const std::string& mode : {std::string(), kStream}) {
    const auto notThere = ElementsAre("result=error", "SessionKey=" + session.key, "qvrErrorType=-40",
                                      "qvrErrorCode=304", "isRecoverable=false", "errorType=GenericHttpFailure");
    EXPECT_THAT(host.job(session, "downloadCompleteFile", fetch(server, asksWhetherChanged + mode)).leaves(), notThere);
    EXPECT_THAT(host.waitFor("DownloadError").leaves(), notThere);
    EXPECT_THAT(host.job(session, "downloadCompleteFileSync", fetch(server, asksWhetherChanged + mode)).leaves(),
                notThere);
    EXPECT_THAT(files(), testing::IsEmpty()) << mode;
  }
}

// The copy is the host's, also when it is not the file that the validation file describes.
TEST_F(WholeFileDownload, FailsButKeepsAConfirmedCopyThatTheValidationFileDoesNotDescribe) {
  confirmCopies();
  const std::string checked = asksWhetherChanged + validating(server.content());
  for (const std::string& mode : {std::string(), kStream}) {
    test::writeFile(target, "the host's copy");
    EXPECT_EQ(host.job(session, "downloadCompleteFileSync", fetch(server, checked + mode)).leaves(), invalidFile());
    EXPECT_EQ(host.job(session, "downloadCompleteFile", fetch(server, checked + mode)).leaves(), invalidFile());
    EXPECT_EQ(host.waitFor("DownloadError").leaves(), invalidFile());
    EXPECT_EQ(os::readFile(target).valueOr("none"), "the host's copy") << mode;
    EXPECT_THAT(files(), ElementsAre("a.dmg"));
  }
}

TEST_F(WholeFileDownload, ReplacesTheCopyOnlyWithAWholeFile) {
  server.setContent(test::randomBytes(300'000, 2), "\"v2\"");
  server.script([](const Request& asked, Reply& reply) {
    if (asked.fetchesContent()) reply.stallAfter = 1000, reply.stallFor = 30s;
  });
  test::writeFile(target, "the host's copy");
  auto waiting = std::async(std::launch::async, [&] {
    return host.job(session, "downloadCompleteFileSync", fetch(server, asksWhetherChanged));
  });
  ASSERT_TRUE(test::eventually([&] { return server.stalls() > 0; }));
  EXPECT_EQ(os::readFile(target).valueOr(""), "the host's copy");
  server.release();
  EXPECT_FALSE(waiting.get().isError());
  EXPECT_EQ(test::readFile(target), server.content());
  EXPECT_THAT(files(), ElementsAre("a.dmg"));

  // Without the question, the copy goes first.
  test::writeFile(target, "the host's copy");
  EXPECT_FALSE(host.job(session, "downloadCompleteFileSync", fetch(server, "<headerData/>")).isError());
  EXPECT_EQ(test::readFile(target), server.content());
}

// Every segment of a body that ends two segments early passes its check: only its length shows that it is not the file.
TEST_F(WholeFileDownload, KeepsTheCopyWhenTheNewBodyIsShorterThanTheValidationFileSays) {
  constexpr size_t kSegment = 2 * 1024 * 1024;
  const std::string file = test::randomBytes(2 * kSegment + 100'000, 3);
  const std::string checked = asksWhetherChanged + validating(file);
  server.setContent(file.substr(0, 2 * kSegment), "\"v2\"");
  for (const std::string& mode : {kStream, std::string()}) {
    test::writeFile(target, "the host's copy");
    EXPECT_EQ(host.job(session, "downloadCompleteFile", fetch(server, checked + mode)).leaves(), invalidFile()) << mode;
    EXPECT_EQ(host.waitFor("DownloadError").leaves(), invalidFile());
    EXPECT_EQ(os::readFile(target).valueOr("none"), "the host's copy") << mode;
    EXPECT_THAT(files(), ElementsAre("a.dmg"));
  }

  server.setContent(file, "\"v2\"");
  EXPECT_FALSE(host.job(session, "downloadCompleteFile", fetch(server, checked + kStream)).isError());
  EXPECT_EQ(host.waitFor("DownloadProgress").text("/output/ETAG"), "\"v2\"");
  EXPECT_EQ(test::readFile(target), file);
  EXPECT_THAT(files(), ElementsAre("a.dmg"));
}

// A file fits its volume when it takes its last byte, and root may use the blocks that the volume keeps for root.
TEST_F(WholeFileDownload, TakesAFileThatFitsOnlyJust) {
  constexpr uint64_t kBeyondUsers = 4 * 1024 * 1024;
  const auto exactly = test::SmallVolume::tmpfs(folder, 4);
  if (exactly.obstacle()) GTEST_SKIP() << *exactly.obstacle();
  server.setContent(test::randomBytes(exactly.freeForUsers()));
  EXPECT_THAT(host.job(session, "downloadCompleteFileSync", fetch(server)).leaves(), Contains("result=success"));
  EXPECT_TRUE(os::readFile(target).valueOr("") == server.content());

  const auto reserved = test::SmallVolume::ext4(scratchPath("ext4"), 64, 50);
  if (reserved.obstacle()) GTEST_SKIP() << *reserved.obstacle();
  ASSERT_GT(reserved.freeForRoot(), reserved.freeForUsers() + 2 * kBeyondUsers);
  server.setContent(test::randomBytes(reserved.freeForUsers() + kBeyondUsers));
  const std::string intoReserve = element("serverFilePath", server.url()) +
                                  element("localFilePath", scratchPath("ext4")) + element("localFileName", "a.dmg");
  EXPECT_THAT(host.job(session, "downloadCompleteFileSync", intoReserve).leaves(), Contains("result=success"));
  EXPECT_TRUE(os::readFile(scratchPath("ext4/a.dmg")).valueOr("") == server.content());
}

TEST_F(WholeFileDownload, SendsTheHeadersOfOneServerToNoOther) {
  const test::ScriptedServer other(server.content());
  ASSERT_FALSE(
      host.job(session, "prepareNewDownload", fetch(server, headers("Authorization", "Bearer s3cret"))).isError());
  ASSERT_FALSE(host.job(session, "downloadCompleteFileSync", fetch(other)).isError());
  ASSERT_FALSE(host.job(session, "downloadCompleteFileSync", fetch(server)).isError());

  ASSERT_EQ(other.requests().size(), 3);
  for (const Request& asked : other.requests()) EXPECT_FALSE(asked.headers.contains("Authorization")) << asked.method;
  ASSERT_EQ(server.requests().size(), 5);
  for (const Request& asked : server.requests()) EXPECT_EQ(asked.headers.at("Authorization"), "Bearer s3cret");
}

TEST(DeploymentWorkflow, StartsTheApplicationManagerBesideTheHost) {
  const std::string hostProgram = test::makeFolder(scratchPath("bin")) + "/host";
  ASSERT_TRUE(os::copyFile(test::builtPath("miravel-host"), hostProgram));
  const std::string manager = "core/Yarvo Application Manager.app/Contents/MacOS/Quessa";
  const std::string trace = scratchPath("arguments");
  test::writeScript(scratchPath(manager), R"(printf '%s\n' "$@" >")" + trace + "\"");
  test::makeFolder(scratchPath("media/disc/payloads"));

  const std::string conversation =
      "send createSession\njob performPostDownloadAction actionType=launchDeploymentWorkflow " +
      element("mediaPath", scratchPath("media"));
  ASSERT_TRUE(run(hostProgram, {"-q", "-l", test::builtPath("libmiravel.so"), "-f",
                                test::writeFile(scratchPath("conversation"), conversation)}));
  const std::string expected =
      scratchPath("bin/../" + manager) +
      "\n--appletID=HRQ_UI\n--appletVersion=2.0\n--selfDelete=false\n--media=" + scratchPath("media/disc") + "\n";
  EXPECT_TRUE(test::eventually([&] { return os::readFile(trace).valueOr("") == expected; }));
}

}  // namespace
}  // namespace miravel
