#include <atomic>

#include "download/download_fixture.h"
#include "os/clock.h"
#include "os/files.h"

namespace miravel {
namespace {

using enum DownloadState;
using enum IDleIntercept::InterceptType;
using testing::ElementsAre;
using testing::IsEmpty;
using Framing = Reply::Framing;

TEST_F(Download, FetchesEachSegmentOnceAndReportsInOrder) {
  start();
  ASSERT_TRUE(completes());
  ASSERT_TRUE(test::eventually([&] { return client.progress().back().state == Completed; }));

  EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));
  EXPECT_THAT(fetchedOffsets(), ElementsAre(0, kSegment, 2 * kSegment, 3 * kSegment));
  EXPECT_THAT(client.texts(), ElementsAre("The value of ETAG for the file is \"v1\"", target));
  EXPECT_EQ(client.progress().back().bytesDone, kFileSize);
  const std::vector<int> types = client.types();
  EXPECT_THAT(std::vector(types.begin(), types.begin() + 2), ElementsAre(INTERCEPT_LOG_TEXT, INTERCEPT_STARTED));
  EXPECT_THAT(std::vector(types.end() - 4, types.end()),
              ElementsAre(INTERCEPT_THREAD_STATS, INTERCEPT_FILE_RECEIVED, INTERCEPT_COMPLETED, INTERCEPT_PROGRESS));
  EXPECT_EQ(client.count(INTERCEPT_SEGMENT_RECEIVED), 4);
  EXPECT_EQ(client.count(INTERCEPT_SEGMENT_WRITTEN), 4);
  EXPECT_THAT(test::readFile(test::homePath("Library/Logs/NimbrelCloud/KNB/YarvoDownload/VKM.log")),
              testing::HasSubstr("File download complete: " + server.url()));
}

TEST_F(Download, FetchesFilesOfAwkwardSizes) {
  for (const size_t size : {0U, 1U, 2U, kSegment - 1, kSegment, kSegment + 1, 2 * kSegment}) {
    reset();
    server.setContent(test::randomBytes(size));
    start();
    EXPECT_TRUE(completes()) << size;
    EXPECT_EQ(status().bytesDone, size);
  }
}

TEST_F(Download, KeepsAWorkersConnection) {
  request.prefs.connectionCount = 1;
  start();
  ASSERT_TRUE(completes());
  EXPECT_EQ(server.connections(), 2);  // The probe's, and the worker's.
}

TEST_F(Download, StartsWithHalfOfItsConnectionsAndAdaptsUnlessTheirNumberIsFixed) {
  request.prefs = {.adaptive = true, .segmentSize = 0, .connectionCount = 5};
  std::atomic<uint32_t> first = 0;
  std::atomic<uint32_t> latest = 0;
  client.on(INTERCEPT_QUEUE_STATS, [&](const void* data) {
    latest = static_cast<const DLEQueueStats*>(data)->activeThreads;
    if (first == 0) first = latest.load();
    return 0;
  });
  server.script([](const Request& asked, Reply& reply) { reply.silent = asked.fetchesContent(); });
  start();
  EXPECT_TRUE(test::eventually([&] { return client.count(INTERCEPT_THROUGHPUT_STATS) > 25; }));
  reset();
  EXPECT_EQ(first, 5);
  EXPECT_EQ(latest, 5);

  // While the throughput is flat, fewer connections do as well.
  first = 0;
  request.adaptiveThreadCount = true;
  start();
  EXPECT_TRUE(test::eventually([&] { return latest == 1; }));
  EXPECT_EQ(first, 3);
  server.release();
  EXPECT_TRUE(completes());
  reset();
}

TEST_F(Download, FetchesAPartOfTheFile) {
  request.prefs.startAddress = 1001;
  for (const uint64_t length : {uint64_t{0}, uint64_t{kSegment + 5}}) {
    reset();
    request.prefs.bytesToDownload = length;
    ASSERT_EQ(run(), Completed);
    EXPECT_TRUE(targetHolds(server.content().substr(1001, length == 0 ? kFileSize : length)));
  }
}

TEST_F(Download, RefusesAPartThatIsNotInTheFile) {
  const struct {
    DLEPrefStruct prefs;
    int errorType;
  } cases[] = {
      {{.startAddress = kFileSize}, -10},
      {{.startAddress = 1, .bytesToDownload = kFileSize}, -10},
      {{.startAddress = 2, .bytesToDownload = UINT64_MAX}, -10},
      {{.bytesToDownload = 1, .singleStream = true}, -15},
  };
  for (const auto& [prefs, errorType] : cases) {
    request.prefs = prefs;
    prepare();
    EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
    EXPECT_EQ(lastError().errorType, errorType);
  }
  ASSERT_EQ(downloader->setPreference({}), DLE_SUCCESS);
  ASSERT_EQ(downloader->startDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
}

TEST_F(Download, RefusesAnAnswerThatIsNotTheRangeAskedFor) {
  const std::string whole = server.content();
  const std::string size = std::to_string(kFileSize);
  const struct {
    const char* name;
    std::function<void(Reply&)> change;
    int status;
  } cases[] = {
      {"whole file", [&](Reply& reply) { reply = {.body = whole}; }, 200},
      {"other start", [&](Reply& reply) { reply.set("Content-Range", "bytes 0-655359/" + size); }, 206},
      {"other size", [&](Reply& reply) { reply.set("Content-Range", "bytes 655360-1310719/9" + size); }, 206},
      {"no range", [](Reply& reply) { reply.headers.erase("Content-Range"); }, 206},
      {"other tag", [](Reply& reply) { reply.set("ETag", "\"v2\""); }, 206},
      {"longer than announced", [](Reply& reply) { reply.body += "x"; }, 206},
      {"no content", [](Reply& reply) { reply = {.status = 204}; }, 204},
      {"empty error", [](Reply& reply) { reply = {.status = 403}; }, 403},
  };
  for (const auto& [name, change, code] : cases) {
    SCOPED_TRACE(name);
    reset();
    spoil(kSegment, 1, change);
    EXPECT_EQ(run(), Fatal);
    EXPECT_THAT(lastError(), IsError(-40, code, ErrorAction::Fatal));
    EXPECT_THAT(filesInFolder(), ElementsAre("file.bin.orvdownload", "file.bin.orvdownload.orvd"));
  }
}

TEST_F(Download, TakesItsRangeFromALongerOne) {
  spoil(kSegment, 1, [whole = server.content()](Reply& reply) {
    reply.body = whole.substr(kSegment);
    reply.set("Content-Range", "bytes 655360-" + std::to_string(kFileSize - 1) + "/" + std::to_string(kFileSize));
  });
  start();
  EXPECT_TRUE(completes());
  EXPECT_EQ(fetchedOffsets().count(kSegment), 1);
}

TEST_F(Download, FetchesACutSegmentAgain) {
  const std::pair<const char*, std::function<void(Reply&)>> cases[] = {
      {"cut", [](Reply& reply) { reply.cutAfter = 300'000; }},
      {"short", [](Reply& reply) { reply.body.resize(300'000); }},
      {"closed", [](Reply& reply) { reply.framing = Framing::Close, reply.cutAfter = 300'000; }},
      {"no last chunk", [](Reply& reply) { reply.framing = Framing::Chunked, reply.cutAfter = kSegment; }},
      {"busy", [](Reply& reply) { reply = {.status = 503, .body = "busy"}; }},
  };
  for (const auto& [name, change] : cases) {
    reset();
    const size_t earlier = server.fetches().size();
    spoil(kSegment, 1, change);
    start();
    EXPECT_TRUE(completes()) << name;
    EXPECT_EQ(fetchedOffsets(earlier).count(kSegment), 2) << name;
  }
  EXPECT_THAT(client.errors(), IsEmpty());
}

TEST_F(Download, PausesWhenTheServerAlwaysDropsAtOnePlace) {
  spoil(kSegment, kAlways, [](Reply& reply) { reply.cutAfter = 600'000; });
  ASSERT_EQ(run(), Paused);
  EXPECT_THAT(lastError(), IsError(-45, -4, ErrorAction::PauseAndReport));
  EXPECT_EQ(lastError().errorMessage, "Connection Dropped");
  EXPECT_GE(fetchedOffsets().count(kSegment), 13);

  server.script(nullptr);
  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
  EXPECT_EQ(client.errors().size(), 1);
}

TEST_F(Download, OutlastsAnyNumberOfFailuresWithProgressInBetween) {
  request.prefs = {.segmentSize = 0, .connectionCount = 1};
  server.script([count = 0](const Request& asked, Reply& reply) mutable {
    if (asked.fetchesContent() && ++count % 3 != 0) reply = {.status = 503};
  });
  start();
  EXPECT_TRUE(completes());
}

TEST_F(Download, FetchesARejectedSegmentAgainAndGivesUpInTheEnd) {
  const std::string content = server.content();
  for (const auto check : {INTERCEPT_SEGMENT_RECEIVED, INTERCEPT_SEGMENT_WRITTEN}) {
    client.onSegment(check, [&](const DLESegmentStruct& segment) {
      return content.compare(segment.segmentIndex * kSegment, kSegment, segment.data, segment.size);
    });
    reset();
    spoil(kSegment, 2, [](Reply& reply) { reply.body[5] ^= 1; });
    start();
    EXPECT_TRUE(completes()) << check;

    reset();
    spoil(kSegment, kAlways, [](Reply& reply) { reply.body[5] ^= 1; });
    EXPECT_EQ(run(), Fatal);
    EXPECT_THAT(lastError(), IsError(-60, 417, ErrorAction::Fatal));

    // The segment was not recorded as whole, so the next start does not trust it.
    server.script(nullptr);
    start();
    EXPECT_TRUE(completes()) << check;
    client.on(check, nullptr);
  }
}

TEST_F(Download, ReportsAChangedFileOnlyWhenTheServerSaysSo) {
  server.script([failing = false](const Request& asked, Reply& reply) mutable {
    failing = failing || asked.fetchesContent();
    if (failing) reply = {.status = 404, .headers = {{"ETag", "\"error page\""}}};
  });
  EXPECT_EQ(run(), Fatal);
  EXPECT_THAT(lastError(), IsError(-4, 404, ErrorAction::Fatal));
  EXPECT_TRUE(os::exists(resumeFile));

  server.script(nullptr);
  client.on(INTERCEPT_STARTED, [&](const void*) {
    server.setContent(test::randomBytes(kFileSize, 2), "\"v2\"");
    return 0;
  });
  EXPECT_EQ(run(), Fatal);
  EXPECT_THAT(lastError(), IsError(-55, 206, ErrorAction::FileChanged));
  EXPECT_THAT(filesInFolder(), IsEmpty());
}

TEST_F(Download, RestartsAHungConnectionWhereItStood) {
  spoil(kSegment, 1, [](Reply& reply) { reply.stallAfter = 1000; });
  start();
  // The other segments can be written before the second is even answered, and a faster clock would then give up on
  // its connection before a byte of the segment had come.
  ASSERT_TRUE(test::eventually([&] { return server.stalls() > 0 && status().bytesDone == kFileSize - kSegment; }));
  os::setClockSpeed(200);
  EXPECT_TRUE(completes());
  EXPECT_GE(fetchedOffsets().count(kSegment + 1000), 1);
}

TEST_F(Download, PausesAfterTooManyDeadConnections) {
  request.prefs = {.adaptive = true, .segmentSize = 0};
  server.script([](const Request& asked, Reply& reply) { reply.silent = asked.fetchesContent(); });
  start();
  os::setClockSpeed(1000);
  EXPECT_EQ(settle(), Paused);
  EXPECT_THAT(lastError(), IsError(-45, 503, ErrorAction::PauseAndReport));
}

// Beyond a segment for each connection, only one waits for the disk.
TEST_F(Download, StopsFetchingWhileTheDiskIsBehind) {
  constexpr uint32_t kMiB = 1024 * 1024;
  server.setContent(std::string(8 * kMiB, 'x'));
  request.prefs = {.segmentSize = kMiB, .connectionCount = 2};
  os::Event diskIsFree;
  RecordingClient slowDisk;
  slowDisk.on(INTERCEPT_SEGMENT_WRITTEN, [&](const void*) { return diskIsFree.wait(), 0; });
  ASSERT_EQ(createFileDownloader(library.get(), downloader), DLE_SUCCESS);
  downloader->init(request);
  downloader->addIntercept(INTERCEPT_SEGMENT_WRITTEN, &slowDisk);
  ASSERT_EQ(downloader->startDownload(), DLE_SUCCESS);

  EXPECT_TRUE(test::eventually([&] { return server.fetches().size() == 3; }));
  EXPECT_FALSE(test::eventually([&] { return server.fetches().size() > 3; }, std::chrono::seconds(1)));
  diskIsFree.set();
  EXPECT_TRUE(completes());
  reset();
}

}  // namespace
}  // namespace miravel
