// The download commands, against a server that misbehaves on request.
#include <gmock/gmock.h>

#include <future>
#include <utility>

#include "install_host.h"
#include "os/clock.h"
#include "os/files.h"
#include "packages.h"
#include "sessions/install/download_documents.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace miravel {
namespace {

using test::Document;
using test::element;
using test::Message;
using test::scratchPath;
using testing::ElementsAre;
using testing::IsEmpty;
using Request = test::ScriptedServer::Request;
using Reply = test::ScriptedServer::Reply;

constexpr uint32_t kSegment = 100'000;
constexpr size_t kSize = 3 * kSegment + 17;
const std::string kStream = element("skipHeadCall", "true");

class Downloads : public testing::Test {
 protected:
  Downloads() { os::setClockSpeed(5); }

  Document job(const std::string& operation, const std::string& arguments = "") {
    return host.job(session, operation, arguments);
  }
  std::string request(const std::string& name = "a.dmg", const std::string& path = "file.bin") const {
    return element("serverFilePath", server.url(path)) + element("localFilePath", folder) +
           element("localFileName", name);
  }
  static std::string validatedAs(const std::string& content) {
    const std::string path = scratchPath("validation.xml");
    EXPECT_TRUE(MD5Validator().createSignatureFile(test::writeFile(scratchPath("signed"), content), path, kSegment));
    return element("validationFilePath", path);
  }

  void start(const std::string& arguments) {
    ASSERT_EQ(job("prepareNewDownload", arguments).xml, reply::kSuccess);
    ASSERT_EQ(job("startDownload").xml, reply::kSuccess);
  }
  std::future<Document> jobAside(const std::string& operation, const std::string& arguments) {
    return std::async(std::launch::async, [=, this] { return job(operation, arguments); });
  }

  // Stalls each reply with content to a request for `path`, ten bytes in.
  void stallContent(const std::string& path = "file.bin") {
    server.script([target = "/" + path](const Request& asked, Reply& reply) {
      if (asked.fetchesContent() && asked.target == target) reply.stallAfter = 10;
    });
  }
  void awaitStalls(size_t count = 1) {
    ASSERT_TRUE(test::eventually([&] { return server.stalls() >= count; }));
  }
  void corruptSecondSegment(int times) {
    server.script([times](const Request& asked, Reply& reply) mutable {
      if (asked.first == kSegment && times-- > 0) reply.body[5] ^= 1;
    });
  }

  Message awaitCompletion() { return host.waitFor("DownloadProgress", "/output/isComplete"); }
  std::string errorType() { return host.waitFor("DownloadError").text("/output/errorType"); }
  bool holds(const std::string& name) const {
    return os::readFile(folder + "/" + name).valueOr("") == server.content();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : os::listFolder(folder).valueOr({})) names.push_back(entry.name);
    return names;
  }

  const std::string folder = test::makeFolder(scratchPath("downloads"));
  test::ScriptedServer server{test::randomBytes(kSize)};
  test::InstallHost host;
  const test::SessionPtr session = host.open();
  const std::string key = "SessionKey=" + session->key();
};

const auto kPartialFiles = ElementsAre("a.dmg.orvdownload", "a.dmg.orvdownload.orvd");

TEST_F(Downloads, GoesThroughItsStatesUnderAFreeName) {
  test::writeFile(folder + "/a.dmg", "earlier");
  server.setContent(server.content(), "\"%s%n%s\"");
  for (const char* early : {"pauseCurrentDownload", "resumeCurrentDownload", "cancelCurrentDownload"}) {
    EXPECT_EQ(job(early).xml, kInvalidDownloadState) << early;
  }
  EXPECT_EQ(job("startDownload").xml, reply::kSuccess);
  EXPECT_EQ(errorType(), "InvalidDownloadState");

  stallContent();
  start(request());
  EXPECT_THAT(host.waitFor("DowloadPrepared").leaves(),
              ElementsAre("result=success", "fileSize=300017", "localFileName=a(1).dmg", key));
  job("startDownload");
  EXPECT_EQ(errorType(), "InvalidDownloadState");
  EXPECT_THAT(host.waitFor("DownloadProgress").leaves(), ElementsAre("bytesDownloaded=0", "downloadSpeed=0.00", key));

  EXPECT_EQ(job("pauseCurrentDownload").xml, reply::kSuccess);
  EXPECT_EQ(job("pauseCurrentDownload").xml, reply::kSuccess);
  server.release();
  EXPECT_EQ(job("resumeCurrentDownload").xml, reply::kSuccess);
  EXPECT_THAT(awaitCompletion().leaves(),
              ElementsAre("bytesDownloaded=300017", "downloadSpeed=0.00", key, "isComplete=true"));
  EXPECT_EQ(job("pauseCurrentDownload").xml, kInvalidDownloadState);
  EXPECT_EQ(job("cancelCurrentDownload").xml, reply::kSuccess);
  EXPECT_TRUE(holds("a(1).dmg"));
  EXPECT_EQ(test::readFile(folder + "/a.dmg"), "earlier");
}

TEST_F(Downloads, ReportsEvery26thTick) {
  Transfer transfer(*session, {});
  const DLEProgressStruct running{.state = DownloadState::Running};
  for (size_t tick = 1; tick <= 52; ++tick) {
    transfer.execute(IDleIntercept::INTERCEPT_PROGRESS, &running, sizeof running);
    EXPECT_EQ(host.names().size(), tick / 26);
  }
  EXPECT_EQ(transfer.execute(IDleIntercept::INTERCEPT_PROGRESS, &running, 0), -7);
}

TEST_F(Downloads, EachCommandReportsAMissingFileInItsOwnWay) {
  server.script([](const Request&, Reply& reply) { reply = {.status = 404}; });
  const auto invalidUrl = ElementsAre("result=error", key, "qvrErrorType=-4", "qvrErrorCode=404", "isRecoverable=false",
                                      "errorType=InvalidUrl", "serverUrl=" + server.url());
  EXPECT_THAT(job("downloadCompleteFileSync", request() + kStream).leaves(), invalidUrl);
  EXPECT_THAT(host.names(), IsEmpty());

  EXPECT_THAT(job("downloadCompleteFile", request()).leaves(), invalidUrl);
  EXPECT_EQ(job("prepareNewDownload", request()).xml, reply::kError);
  EXPECT_EQ(job("shouldDownloadORV", element("orvUrl", server.url())).xml, reply::kFatalError);
  for (int command = 0; command < 3; ++command) EXPECT_THAT(host.waitFor("DownloadError").leaves(), invalidUrl);
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(Downloads, AResumeReportsAFileThatChanged) {
  stallContent();
  start(request());
  job("pauseCurrentDownload");
  server.setContent("other", "\"v2\"");
  EXPECT_EQ(job("resumeCurrentDownload").xml, reply::kSuccess);
  EXPECT_EQ(host.waitFor("DownloadError").text("/output/qvrErrorType"), "-55");
}

TEST_F(Downloads, FetchesACorruptSegmentAgain) {
  const std::string validated = validatedAs(server.content());
  corruptSecondSegment(1);
  start(request() + validated);
  awaitCompletion();
  EXPECT_TRUE(holds("a.dmg"));
  EXPECT_EQ(server.fetches().size(), 5u);

  corruptSecondSegment(1);
  EXPECT_EQ(job("downloadCompleteFileSync", request("b.dmg") + validated).xml, reply::kSuccess);
  EXPECT_TRUE(holds("b.dmg"));
}

TEST_F(Downloads, GivesUpOnASegmentThatIsAlwaysCorrupt) {
  corruptSecondSegment(INT_MAX);
  start(request() + validatedAs(server.content()));
  EXPECT_THAT(host.waitFor("DownloadError").leaves(),
              ElementsAre("result=error", key, "qvrErrorType=-60", "qvrErrorCode=417", "isRecoverable=false",
                          "errorType=InvalidDownloadFile", "fullFilePath=" + folder + "/a.dmg"));
  EXPECT_FALSE(os::exists(folder + "/a.dmg"));
}

TEST_F(Downloads, NeverCompletesWithAnotherLengthThanTheValidationFiles) {
  const std::string whole = server.content();
  const std::string validated = request() + validatedAs(whole);
  server.setContent(whole.substr(0, 2 * kSegment));
  EXPECT_EQ(job("prepareNewDownload", validated).xml, reply::kError);
  EXPECT_EQ(errorType(), "InvalidDownloadFile");

  // Without the probe, every segment that comes is right.
  start(validated + kStream);
  EXPECT_EQ(errorType(), "InvalidDownloadFile");
  EXPECT_EQ(job("downloadCompleteFileSync", validated + kStream).text("/output/errorType"), "InvalidDownloadFile");
  server.setContent(whole + "more");
  EXPECT_EQ(job("downloadCompleteFileSync", validated + kStream).text("/output/errorType"), "InvalidDownloadFile");
  EXPECT_THAT(files(), IsEmpty());

  server.setContent(whole);
  EXPECT_EQ(job("downloadCompleteFileSync", validated + kStream).xml, reply::kSuccess);
  EXPECT_FALSE(server.requests().back().headers.contains("Accept-Encoding"));
  EXPECT_THAT(host.names(), testing::Not(testing::Contains("DownloadProgress")));
}

TEST_F(Downloads, AnUnusableValidationFileFailsTheCommand) {
  test::writeFile(folder + "/a.dmg", "earlier");
  const std::string arguments = request() + element("validationFilePath", scratchPath("missing"));
  EXPECT_EQ(job("downloadCompleteFileSync", arguments).xml, reply::kFatalError);
  EXPECT_EQ(job("downloadCompleteFile", arguments).xml, reply::kFatalError);
  EXPECT_EQ(job("prepareNewDownload", arguments).xml, reply::kError);
  EXPECT_THAT(host.names(), ElementsAre("DownloadError", "DownloadError"));
  EXPECT_EQ(errorType(), "GenericFatalError");
  EXPECT_THAT(server.requests(), IsEmpty());
  EXPECT_EQ(test::readFile(folder + "/a.dmg"), "earlier");
}

TEST_F(Downloads, AWholeFileReplacesOnlyTheFileThatItWrites) {
  const std::string outside = test::writeFile(scratchPath("a.dmg"), "outside");
  test::writeFile(folder + "/a.dmg", "earlier");
  const std::string conditional = "<headerData><If-None-Match>\"v0\"</If-None-Match></headerData>";
  EXPECT_EQ(job("downloadCompleteFile", request("../a.dmg") + conditional).xml, reply::kSuccess);
  EXPECT_THAT(awaitCompletion().leaves(),
              ElementsAre("bytesDownloaded=0", "downloadSpeed=0.00", key, "isComplete=true", "ETAG=\"v1\""));
  EXPECT_EQ(test::readFile(outside), "outside");
  EXPECT_TRUE(holds("a.dmg"));

  EXPECT_EQ(job("downloadCompleteFileSync", request("")).xml, reply::kSuccess);
  EXPECT_THAT(files(), ElementsAre("a.dmg", "file.bin"));
}

TEST_F(Downloads, AWholeFileWaitFailsWhenItsDownloadIsEnded) {
  for (const std::string ending : {"cancelCurrentDownload", "resetNativeSession", "closeCurrentDownload"}) {
    // Each download asks under a path of its own: the requests of the one before may reach the server only now, and
    // their stalls must not pass for this one's.
    const std::string path = ending + "/file.bin";
    stallContent(path);
    const size_t stalls = server.stalls();
    auto waiting = jobAside("downloadCompleteFile", request("a.dmg", path));
    awaitStalls(stalls + 1);
    EXPECT_EQ(job(ending).xml, reply::kSuccess);
    EXPECT_EQ(waiting.get().xml, reply::kFatalError) << ending;
    EXPECT_EQ(errorType(), "GenericFatalError");
  }
}

TEST_F(Downloads, ANewRequestEndsTheWaitingOneAndIsNotHarmedByItsFailure) {
  stallContent();
  auto first = jobAside("downloadCompleteFile", request());
  awaitStalls();
  start(request());
  EXPECT_EQ(first.get().xml, reply::kFatalError);
  server.release();
  awaitCompletion();
  EXPECT_TRUE(holds("a.dmg"));
}

TEST_F(Downloads, ACloseFailsAWholeFileWaitAndKeepsThePartialFiles) {
  stallContent();
  auto waiting = jobAside("downloadCompleteFileSync", request());
  awaitStalls();
  session->closeSession();
  EXPECT_EQ(waiting.get().xml, reply::kFatalError);
  EXPECT_THAT(files(), kPartialFiles);
}

TEST_F(Downloads, ClosesWhileTheProbeWaitsForASilentServer) {
  server.script([](const Request&, Reply& reply) { reply.silent = true; });
  auto preparing = jobAside("prepareNewDownload", request());
  ASSERT_TRUE(test::eventually([&] { return !server.requests().empty(); }));
  session->beginClosing();
  EXPECT_EQ(preparing.get().xml, reply::kError);
  EXPECT_EQ(errorType(), "GenericFatalError");
}

TEST_F(Downloads, FetchesAStreamAgainThatFellSilent) {
  // A silence counts after 101 s.
  os::setClockSpeed(200);
  server.script([silent = true](const Request& asked, Reply& reply) mutable {
    if (asked.fetchesContent() && std::exchange(silent, false)) reply.stallAfter = 10;
  });
  auto waiting = jobAside("downloadCompleteFile", request() + kStream);
  if (waiting.wait_for(std::chrono::seconds(60)) != std::future_status::ready) session->closeSession();
  EXPECT_EQ(waiting.get().xml, reply::kSuccess);
  EXPECT_EQ(awaitCompletion().text("/output/isComplete"), "true");
  EXPECT_TRUE(holds("a.dmg"));
  EXPECT_EQ(server.fetches().size(), 2);
}

TEST_F(Downloads, ClosesWhileSegmentsAreBeingChecked) {
  corruptSecondSegment(INT_MAX);
  start(request() + validatedAs(server.content()));
  ASSERT_TRUE(test::eventually([&] { return server.fetches().size() > 1; }));
  session->closeSession();
  EXPECT_THAT(files(), kPartialFiles);
}

TEST_F(Downloads, TheHostMayPauseResumeAndStartAnewFromTheEnginesThread) {
  stallContent();
  std::atomic<int> calls = 0;
  host.onNotification = [&](const Message& message) {
    if (message.name != "DownloadProgress" || calls++ > 0) return;
    for (const char* command : {"pauseCurrentDownload", "resumeCurrentDownload", "cancelCurrentDownload"}) {
      EXPECT_EQ(job(command).xml, reply::kSuccess) << command;
    }
    EXPECT_THAT(files(), IsEmpty());
    server.release();
    start(request("b.dmg"));
  };
  start(request());
  awaitCompletion();
  session->closeSession();
  EXPECT_TRUE(holds("b.dmg"));
}

TEST_F(Downloads, SurvivesCommandsFromSeveralThreadsAtOnce) {
  const std::string validated = request() + validatedAs(server.content());
  const std::vector<std::string> scripts[] = {
      {"prepareNewDownload", "startDownload", "pauseCurrentDownload", "resumeCurrentDownload"},
      {"downloadCompleteFile"},
      {"prepareNewDownload", "startDownload", "cancelCurrentDownload", "resetNativeSession"}};
  std::vector<std::jthread> threads;
  for (const auto& script : scripts) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (const std::string& command : script) job(command, validated);
      }
    });
  }
  threads.clear();
  EXPECT_EQ(job("downloadCompleteFileSync", validated).xml, reply::kSuccess);
  EXPECT_TRUE(holds("a.dmg"));
}

TEST_F(Downloads, FetchesAListIntoTheTemporaryFolder) {
  const auto file = [&](const std::string& context) {
    return "<File>" + element("context", context) + element("FileUrl", server.url(context)) + "</File>";
  };
  const auto fetch = [&](const std::string& list) {
    return job("downloadListOfFilesInTempFolder", element("handlerName", "onFiles") + "<Files>" + list + "</Files>")
        .xml;
  };
  // The validation file of an earlier command has nothing to say about these.
  job("prepareNewDownload", request() + validatedAs(server.content()));
  server.script([](const Request& asked, Reply& reply) { reply = {.body = asked.target}; });

  EXPECT_EQ(fetch(file("one") + file("two")), reply::kSuccess);
  const Message list = host.waitFor("onFiles");
  EXPECT_THAT(list.texts("/output/Files/File/context"), ElementsAre("one", "two"));
  EXPECT_EQ(test::readFile(list.text("//File[2]/localFilePath")), "/two");
  EXPECT_EQ(list.text("//File[2]/localTempPath"), session->tempFolder());
  EXPECT_EQ(list.text("/output/sessionType"), "InstallSession");

  EXPECT_EQ(fetch(file("one") + "<File><context/></File>"), reply::kSuccess);
  EXPECT_EQ(errorType(), "GenericFatalError");
  EXPECT_EQ(job("downloadListOfFilesInTempFolder").xml, reply::kFatalError);
  EXPECT_THAT(host.names(), ElementsAre("DowloadPrepared", "onFiles", "DownloadError", "GenericFatalError"));
}

TEST_F(Downloads, TellsWhetherTheApplicationManagerMustUpdateItself) {
  const auto ask = [&](const std::string& listedVersion, const std::string& expected) {
    server.setContent(test::packageDocument(test::package("Manager", "listed", listedVersion)));
    EXPECT_EQ(job("shouldDownloadORV").xml, expected == "yes" ? reply::kError : reply::kSuccess);
    EXPECT_THAT(host.waitFor("SelfUpdate").leaves(),
                ElementsAre("result=success", "selfUpdate=" + expected, key, "sessionType=InstallSession"));
  };
  test::setVariable("MIRAVEL_VERSION_URL", server.url());
  ask("3.0", "yes");
  test::installDesktop(test::packageDocument(""));
  test::installManager(test::packageDocument(test::package("Manager", "installed", "3.0")));
  ask("3.0", "no");
  ask("3.1", "yes");
}

}  // namespace
}  // namespace miravel
