#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "download/download_fixture.h"
#include "os/clock.h"
#include "os/files.h"
#include "support/small_volume.h"

namespace miravel {
namespace {

using enum DownloadState;
using enum IDleIntercept::InterceptType;
using testing::ElementsAre;

// The kernel's numbers of the threads with this name.
std::vector<std::string> threadsNamed(const std::string& name) {
  std::vector<std::string> numbers;
  for (const os::FolderEntry& task : os::listFolder("/proc/self/task").valueOr({})) {
    if (os::readFile("/proc/self/task/" + task.name + "/comm").valueOr("") == name + "\n") numbers.push_back(task.name);
  }
  return numbers;
}

bool engineThreadsAreGone() {
  return test::eventually([] {
    return std::ranges::none_of(os::listFolder("/proc/self/task").valueOr({}), [](const os::FolderEntry& task) {
      return os::readFile("/proc/self/task/" + task.name + "/comm").valueOr("").starts_with("dle-");
    });
  });
}

class LifeCycle : public Download {
 protected:
  // Leaves the download running, with all but the second segment written and that one stalled. Each download asks
  // under a path of its own: a request that an earlier one sent just before it was stopped can reach the server only
  // now, and must neither take this download's stall nor stand in for it.
  void startAndStall() {
    request.serverFilePath = server.url(std::to_string(++downloads_) + "/file.bin");
    spoil(kSegment, 1, [](Reply& reply) { reply.stallAfter = 1000; });
    const size_t before = server.stalls();
    start();
    const auto hasStalled = [&] { return server.stalls() > before && status().bytesDone == kFileSize - kSegment; };
    ASSERT_TRUE(test::eventually(hasStalled));
  }

 private:
  int downloads_ = 0;
};

TEST_F(LifeCycle, AnswersEachCallByItsState) {
  EXPECT_EQ(initDLELibrary(library), DLE_ALREADY_DONE);
  EXPECT_EQ(closeFileDownloader(downloader), DLE_INVALID_PARAM);
  EXPECT_EQ(createFileDownloader(nullptr, downloader), DLE_INVALID_PARAM);
  ASSERT_EQ(createFileDownloader(library.get(), downloader), DLE_SUCCESS);
  EXPECT_EQ(createFileDownloader(library.get(), downloader), DLE_ALREADY_DONE);

  DLEProgressStruct progress;
  std::string tag;
  EXPECT_EQ(downloader->getStatus(progress), DLE_INVALID_STATE);
  EXPECT_EQ(downloader->getETag(tag), DLE_ETAG_NOT_READY);
  EXPECT_EQ(downloader->stopDownload(), DLE_NOT_INITIALIZED);
  EXPECT_EQ(downloader->startDownload(), DLE_NOT_INITIALIZED);
  EXPECT_EQ(lastError().errorMessage, "download yet not initialized");
  EXPECT_EQ(downloader->init({.serverFilePath = server.url("folder/")}), DLE_FAILURE);

  ASSERT_EQ(downloader->init(request), DLE_SUCCESS);
  EXPECT_EQ(downloader->init(request), DLE_ALREADY_DONE);
  EXPECT_EQ(downloader->pauseDownload(), DLE_INVALID_STATE);
  EXPECT_EQ(downloader->stopDownload(), DLE_INVALID_STATE);
  EXPECT_EQ(downloader->setCookieFromURL(""), DLE_INVALID_PARAM);
  EXPECT_EQ(downloader->getETag(tag), DLE_SUCCESS);
  EXPECT_EQ(tag, "\"v1\"");

  startAndStall();
  EXPECT_EQ(downloader->startDownload(), DLE_ALREADY_DONE);
  EXPECT_EQ(downloader->setPreference({}), DLE_DOWNLOAD_RUNNING);
  EXPECT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  server.release();
  ASSERT_TRUE(completes());
  EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
  EXPECT_EQ(downloader->stopDownload(), DLE_SUCCESS);
  EXPECT_EQ(downloader->cleanupDownload(), DLE_SUCCESS);
  EXPECT_TRUE(targetHolds(server.content()));
  EXPECT_EQ(closeFileDownloader(downloader), DLE_SUCCESS);
  EXPECT_EQ(downloader, nullptr);
}

TEST_F(LifeCycle, ProbesOncePerInitialisation) {
  prepare();
  uint64_t size = 0;
  bool ranges = false;
  ASSERT_EQ(downloader->getFileSize(size, ranges), DLE_SUCCESS);
  ASSERT_EQ(downloader->getFileSize(size, ranges), DLE_SUCCESS);
  EXPECT_EQ(size, kFileSize);
  EXPECT_TRUE(ranges);
  EXPECT_EQ(server.requests().size(), 2);

  downloader->close();
  server.setContent("another file");
  ASSERT_EQ(downloader->init(request), DLE_SUCCESS);
  ASSERT_EQ(downloader->startDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
  EXPECT_EQ(client.count(INTERCEPT_COMPLETED), 1);
}

TEST_F(LifeCycle, LetsTheLastCallbackCalledDecide) {
  RecordingClient second;
  client.on(INTERCEPT_SEGMENT_RECEIVED, [calls = std::make_shared<int>(0)](const void*) {
    return ++*calls == 1 ? IDleIntercept::kEndDispatch : 1;
  });
  prepare();
  downloader->addIntercept(INTERCEPT_SEGMENT_RECEIVED, &second);
  downloader->startDownload();
  EXPECT_TRUE(completes());
  EXPECT_EQ(client.count(INTERCEPT_SEGMENT_RECEIVED), 5);
  EXPECT_EQ(second.count(INTERCEPT_SEGMENT_RECEIVED), 4);
  reset();
}

TEST_F(LifeCycle, ResumesWhereItWasPausedUnlessTheFileHasChanged) {
  request.prefs.connectionCount = 1;
  spoil(0, 1, [](Reply& reply) { reply.stallAfter = kChunk; });
  start();
  ASSERT_TRUE(test::eventually([&] { return test::readFile(resumeFile).find(" 262144\n") != std::string::npos; }));
  ASSERT_EQ(downloader->pauseDownload(), DLE_SUCCESS);
  EXPECT_EQ(status().state, Paused);
  EXPECT_EQ(downloader->setPreference({.segmentSize = 2 * kSegment}), DLE_SUCCESS);

  server.setContent(server.content(), "\"v2\"");
  EXPECT_EQ(downloader->resumeDownload(), DLE_FILE_CHANGED);
  EXPECT_THAT(lastError(), IsError(-55, 0, ErrorAction::FileChanged));
  server.script([](const Request&, Reply& reply) { reply.status = 500; });
  EXPECT_EQ(downloader->resumeDownload(), DLE_OPERATION_FAILED);
  EXPECT_EQ(status().state, Paused);

  server.script(nullptr);
  server.setContent(server.content(), "\"v1\"");
  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
  EXPECT_THAT(fetchedOffsets(), ElementsAre(0, kChunk, kSegment, 2 * kSegment, 3 * kSegment));
}

TEST_F(LifeCycle, ChecksEverySegmentHoweverOftenItIsPaused) {
  request.prefs.segmentSize = 0;
  std::set<uint32_t> received;
  std::set<uint32_t> written;
  for (auto [type, seen] : {std::pair(INTERCEPT_SEGMENT_RECEIVED, &received), {INTERCEPT_SEGMENT_WRITTEN, &written}}) {
    client.onSegment(type, [this, seen = seen](const DLESegmentStruct& segment) {
      seen->insert(segment.segmentIndex);
      downloader->pauseDownload();
      return 0;
    });
  }
  start();
  while (settle() == Paused) ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
  downloader->close();
  EXPECT_EQ(received.size(), kFileSize / DLEPrefStruct::kMinSegmentSize + 1);
  EXPECT_EQ(written, received);
}

TEST_F(LifeCycle, StopRemovesOnlyWhatTheDownloadMade) {
  startAndStall();
  EXPECT_EQ(downloader->stopDownload(), DLE_SUCCESS);
  EXPECT_EQ(status().state, Idle);
  EXPECT_FALSE(os::exists(folder));
  EXPECT_TRUE(engineThreadsAreGone());

  startAndStall();
  test::writeFile(folder + "/notes.txt", "the user's");
  EXPECT_EQ(downloader->cleanupDownload(), DLE_SUCCESS);
  EXPECT_THAT(filesInFolder(), ElementsAre("notes.txt"));

  test::writeFile(temporary, "was here before");
  startAndStall();
  EXPECT_EQ(downloader->stopDownload(), DLE_SUCCESS);
  EXPECT_THAT(filesInFolder(), ElementsAre("file.bin.orvdownload", "notes.txt"));
}

TEST_F(LifeCycle, NeverReplacesAFile) {
  test::writeFile(target, "precious");
  EXPECT_EQ(run(), FailedAtEnd);
  EXPECT_THAT(lastError(), IsError(-100, 0, ErrorAction::PauseAndReport));
  EXPECT_TRUE(test::eventually([&] { return client.errors().size() == 1; }));
  EXPECT_TRUE(targetHolds("precious"));
  EXPECT_TRUE(test::readFile(temporary) == server.content());
}

// A request that asks whether the file has changed is about the client's copy at the target.
TEST_F(LifeCycle, BringsTheCopyAtTheTargetUpToDate) {
  const std::string first = server.content();
  request.prefs.extraHeaders = {{"If-None-Match", "\"v1\""}};
  server.script([](const Request& asked, Reply& reply) {
    const auto tag = reply.headers.find("ETag");
    if (asked.headers.contains("If-None-Match") && asked.headers.at("If-None-Match") == tag->second) {
      reply = {.status = 304, .headers = {*tag}};
    }
  });
  for (const bool singleStream : {true, false}) {
    reset();
    server.setContent(first);
    request.prefs.singleStream = singleStream;
    EXPECT_EQ(run(), FailedAtEnd) << singleStream;
    EXPECT_THAT(lastError(), IsError(-40, 304, ErrorAction::Fatal));
    EXPECT_THAT(filesInFolder(), testing::IsEmpty());

    test::writeFile(target, "the client's copy");
    EXPECT_EQ(run(), Completed) << singleStream;
    EXPECT_TRUE(targetHolds("the client's copy"));
    EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));

    server.setContent(test::randomBytes(kFileSize, 2), "\"v2\"");
    start();
    EXPECT_TRUE(completes()) << singleStream;
    EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));
  }
}

TEST_F(LifeCycle, LeavesTheCopyAtTheTargetWhenTheClientRefusesTheFile) {
  request.prefs.extraHeaders = {{"If-None-Match", "\"v1\""}};
  server.script([](const Request& asked, Reply& reply) {
    const auto tag = reply.headers.find("ETag");
    if (asked.headers.contains("If-None-Match") && asked.headers.at("If-None-Match") == tag->second) {
      reply = {.status = 304, .headers = {*tag}};
    }
  });
  std::atomic<int> answer;
  client.on(INTERCEPT_FILE_RECEIVED, [&](const void*) { return answer.load(); });
  for (const bool singleStream : {true, false}) {
    for (const std::string tag : {"\"v1\"", "\"v2\""}) {
      SCOPED_TRACE(testing::Message() << tag << (singleStream ? ", single stream" : ""));
      reset();
      request.prefs.singleStream = singleStream;
      server.setContent(test::randomBytes(kFileSize, 2), tag);
      test::writeFile(target, "the client's copy");
      answer = 1;
      const size_t errors = client.errors().size();
      EXPECT_EQ(run(), FailedAtEnd);
      EXPECT_THAT(lastError(), IsError(-60, 417, ErrorAction::Fatal));
      EXPECT_TRUE(test::eventually([&] { return client.errors().size() == errors + 1; }));
      EXPECT_TRUE(targetHolds("the client's copy"));
      EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));

      answer = 0;
      EXPECT_EQ(run(), Completed);
      EXPECT_TRUE(targetHolds(tag == "\"v1\"" ? "the client's copy" : server.content()));
    }
  }
}

TEST_F(LifeCycle, KeepsASecondDownloadOffItsFiles) {
  for (const bool singleStream : {true, false}) {
    reset();
    request.prefs.singleStream = singleStream;
    spoil(0, 1, [](Reply& reply) { reply.stallAfter = kChunk; });
    const size_t stalls = server.stalls();
    start();
    ASSERT_TRUE(test::eventually([&] { return server.stalls() > stalls; }));

    FileDownloader second;
    second.init(request);
    EXPECT_EQ(second.startDownload(), DLE_FAILURE);
    ErrorStruct error;
    second.getLastError(error);
    EXPECT_THAT(error, IsError(-70, 10030, ErrorAction::PauseAndReport));
    second.cleanupDownload();

    downloader->pauseDownload();
    downloader->resumeDownload();
    EXPECT_TRUE(completes());
  }
}

TEST_F(LifeCycle, LeavesTheFilesOfAFailedDownloadToTheNext) {
  spoil(0, 1, [](Reply& reply) { reply.status = 404; });
  ASSERT_EQ(run(), Fatal);
  const std::shared_ptr<FileDownloader> failed = downloader;

  spoil(0, 1, [](Reply& reply) { reply.silent = true; });
  start();
  failed->cleanupDownload();
  server.release();
  EXPECT_TRUE(completes());
}

TEST_F(LifeCycle, CanBeClosedFromInsideEveryCallback) {
  for (const auto type : {INTERCEPT_LOG_TEXT, INTERCEPT_STARTED, INTERCEPT_SEGMENT_RECEIVED, INTERCEPT_SEGMENT_WRITTEN,
                          INTERCEPT_PROGRESS, INTERCEPT_FILE_RECEIVED, INTERCEPT_COMPLETED, INTERCEPT_ERROR}) {
    for (const bool stopFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << "type " << type << (stopFirst ? ", stopped" : ""));
      reset();
      spoil(0, type == INTERCEPT_ERROR ? 1 : 0, [](Reply& reply) { reply.status = 404; });
      std::atomic<size_t> callsAtClose = 0;
      client.on(type, [&](const void*) {
        if (stopFirst) downloader->stopDownload();
        EXPECT_EQ(closeFileDownloader(downloader), DLE_SUCCESS);
        callsAtClose = client.types().size();
        return 0;
      });
      prepare();
      downloader->startDownload();
      ASSERT_TRUE(test::eventually([&] { return callsAtClose != 0; }));
      ASSERT_TRUE(engineThreadsAreGone());
      EXPECT_EQ(client.types().size(), callsAtClose);
      EXPECT_EQ(os::exists(target), type == INTERCEPT_COMPLETED);
      const bool hasEnded = type == INTERCEPT_FILE_RECEIVED || type == INTERCEPT_COMPLETED;
      EXPECT_EQ(os::exists(resumeFile), !stopFirst && !hasEnded && type != INTERCEPT_LOG_TEXT);
      client.on(type, nullptr);
    }
  }
}

TEST_F(LifeCycle, CanStartTheNextDownloadFromInsideACallback) {
  std::atomic<bool> restarted = false;
  RecordingClient restarter;
  restarter.on(INTERCEPT_SEGMENT_WRITTEN, [&](const void*) {
    if (restarted) return 0;
    downloader->stopDownload();
    downloader->close();
    downloader->init(request);
    EXPECT_EQ(downloader->startDownload(), DLE_SUCCESS);
    restarted = true;
    return 0;
  });
  createFileDownloader(library.get(), downloader);
  downloader->init(request);
  downloader->addIntercept(INTERCEPT_SEGMENT_WRITTEN, &restarter);
  downloader->startDownload();
  ASSERT_TRUE(test::eventually([&] { return restarted.load(); }));
  EXPECT_TRUE(completes());
  reset();
}

TEST_F(LifeCycle, CloseWaitsForACallbackThatStopsTheDownloadItself) {
  os::Event entered;
  std::atomic<bool> returned = false;
  client.on(INTERCEPT_SEGMENT_RECEIVED, [&](const void*) {
    entered.set();
    DLEProgressStruct progress;
    EXPECT_TRUE(test::eventually([&] { return downloader->getStatus(progress) != DLE_SUCCESS; }));
    downloader->pauseDownload();
    downloader->cleanupDownload();
    returned = true;
    return 0;
  });
  start();
  entered.wait();
  downloader->close();
  EXPECT_TRUE(returned);
}

TEST_F(LifeCycle, CloseCutsShortAProbeOnAnotherThread) {
  os::setClockSpeed(1);
  server.script([](const Request&, Reply& reply) { reply.silent = true; });
  prepare();
  auto starting = std::async(std::launch::async, [&] { return downloader->startDownload(); });
  ASSERT_TRUE(test::eventually([&] { return server.stalls() == 1; }));
  downloader->close();
  EXPECT_EQ(starting.get(), DLE_FAILURE);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(LifeCycle, SurvivesOrdersFromManyThreadsAtOnce) {
  request.prefs.segmentSize = 0;
  for (int round = 0; round < 10; ++round) {
    start();
    std::vector<std::jthread> threads;
    for (const auto order : {&FileDownloader::pauseDownload, &FileDownloader::resumeDownload}) {
      threads.emplace_back([&, order](const std::stop_token& stop) {
        while (!stop.stop_requested()) (*downloader.*order)();
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
    threads.emplace_back([&] { round % 3 == 0 ? downloader->stopDownload() : downloader->close(); });
    downloader->close();
    threads.clear();
    os::removeItem(target);
  }
  start();
  EXPECT_TRUE(completes());
}

TEST_F(LifeCycle, NamesTheFileSystemsRefusal) {
  request.localFileName = std::string(250, 'n');
  prepare();
  EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
  EXPECT_THAT(lastError(), IsError(-80, 514, ErrorAction::PauseAndReport));

  // A link under the temporary name must not lead the download into another file.
  request.localFileName.clear();
  const std::string victim = test::writeFile(test::scratchPath("victim"), "precious");
  ASSERT_EQ(symlink(victim.c_str(), temporary.c_str()), 0);
  prepare();
  EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
  EXPECT_EQ(lastError().errorType, -70);
  EXPECT_EQ(test::readFile(victim), "precious");
}

TEST_F(LifeCycle, LearnsOfAFullDiskBeforeItFetchesAnything) {
  const auto volume = test::SmallVolume::tmpfs(folder, 1);
  if (volume.obstacle()) GTEST_SKIP() << *volume.obstacle();
  prepare();
  EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
  EXPECT_THAT(lastError(), IsError(-30, 10020, ErrorAction::PauseAndReport));
  EXPECT_THAT(filesInFolder(), testing::IsEmpty());
}

// A length fits when it is at most what the volume can still take.
TEST_F(LifeCycle, TakesALengthThatFillsTheVolumeExactly) {
  const auto volume = test::SmallVolume::tmpfs(folder, 4);
  if (volume.obstacle()) GTEST_SKIP() << *volume.obstacle();
  // Without a resume file, the temporary file is all that the download puts there.
  request.resumeEnabled = false;
  const uint64_t room = volume.freeForUsers();
  ASSERT_GT(room, 3 * kSegment);
  server.setContent(test::randomBytes(room));
  start();
  EXPECT_TRUE(completes());
  EXPECT_EQ(volume.freeForUsers(), 0U);

  ASSERT_TRUE(os::removeItem(target));
  server.setContent(test::randomBytes(room + 1));
  prepare();
  EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
  EXPECT_THAT(lastError(), IsError(-30, 10020, ErrorAction::PauseAndReport));
  EXPECT_THAT(filesInFolder(), testing::IsEmpty());
}

// Root may write the blocks that ext2 and ext4 keep for it, and so the check counts them for root.
TEST_F(LifeCycle, TakesRootsReservedBlocksForRoot) {
  const auto volume = test::SmallVolume::ext4(folder, 64, 50);
  if (volume.obstacle()) GTEST_SKIP() << *volume.obstacle();
  constexpr uint64_t kBeyondUsers = 4 * 1024 * 1024;
  ASSERT_GT(volume.freeForRoot(), volume.freeForUsers() + 2 * kBeyondUsers);
  server.setContent(test::randomBytes(volume.freeForUsers() + kBeyondUsers));
  start();
  EXPECT_TRUE(completes());
}

TEST_F(LifeCycle, LogsTheSerializersThreadNumber) {
  test::writeFile(test::homePath("Library/Logs/zeb.trace"), "");
  deinitDLELibrary(library);
  initDLELibrary(library);
  startAndStall();
  const std::vector<std::string> serializer = threadsNamed("dle-serializer");
  ASSERT_THAT(serializer, testing::SizeIs(1));
  EXPECT_THAT(engineLog(), testing::HasSubstr("file serializer thread id is " + serializer.front() + "\n"));
}

TEST_F(LifeCycle, PausesWhenAWriteFailsAndWritesAgainAfterwards) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  client.on(INTERCEPT_STARTED, [&](const void*) {
    const rlimit small{kSegment, before.rlim_max};
    return setrlimit(RLIMIT_FSIZE, &small);
  });
  const DownloadState state = run();
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_EQ(state, Paused);
  EXPECT_THAT(lastError(), IsError(-70, 10030, ErrorAction::PauseAndReport));
  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
}

}  // namespace
}  // namespace miravel
