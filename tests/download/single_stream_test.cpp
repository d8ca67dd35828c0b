#include "download/download_fixture.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/process.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using enum DownloadState;
using enum IDleIntercept::InterceptType;
using testing::ElementsAre;
using testing::IsEmpty;
using Framing = Reply::Framing;

std::string gzipped(const std::string& bytes) {
  const std::string plain = test::writeFile(test::scratchPath("plain"), bytes);
  return os::capture({.program = "gzip", .arguments = {"-1", "-c", plain}})->text;
}

class SingleStream : public Download {
 protected:
  SingleStream() { request.prefs.singleStream = true; }

  void serveCompressed(const std::string& body) {
    server.script([body](const Request&, Reply& reply) {
      reply = {.headers = {{"Content-Encoding", "gzip"}}, .body = body};
    });
  }
};

TEST_F(SingleStream, SendsOneRequestAndChecksEverySegment) {
  std::vector<uint32_t> sizes;
  client.onSegment(INTERCEPT_SEGMENT_RECEIVED, [&](const DLESegmentStruct& segment) {
    sizes.push_back(segment.size);
    return 0;
  });
  // The end of a body without a length comes only after its last full segment.
  server.setContent(test::randomBytes(2 * kSegment));
  spoil(0, 1, [](Reply& reply) { reply.framing = Framing::Close; });
  start();
  ASSERT_TRUE(completes());
  EXPECT_THAT(sizes, ElementsAre(kSegment, kSegment));
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].headers["Accept-Encoding"], "gzip");
  std::string tag;
  downloader->getETag(tag);
  EXPECT_EQ(tag, "\"v1\"");
}

TEST_F(SingleStream, StandsInForRangesAndDropsAnOldResumeFile) {
  request.prefs.singleStream = false;
  test::writeFile(resumeFile, "old");
  test::writeFile(temporary, std::string(2 * kFileSize, 'o'));
  server.script([whole = server.content(), fetches = 0](const Request& asked, Reply& reply) mutable {
    reply = {.body = whole, .framing = asked.method == "HEAD" ? Framing::Length : Framing::Close};
    if (asked.fetchesContent() && ++fetches <= 2) reply.cutAfter = kSegment + 5;
    if (fetches == 2) reply.set("Content-Encoding", "identity");
  });
  start();
  EXPECT_TRUE(completes());
  EXPECT_EQ(server.fetches().size(), 3);
  EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));
}

TEST_F(SingleStream, LeavesNothingOfALongerFailedAttempt) {
  for (const Framing framing : {Framing::Length, Framing::Chunked}) {
    reset();
    spoil(0, 1, [&](Reply& reply) {
      reply = {.body = std::string(3 * kFileSize, 'x'), .framing = framing, .cutAfter = 2 * kFileSize};
    });
    start();
    EXPECT_TRUE(completes());
    EXPECT_EQ(status().bytesDone, kFileSize);
  }
}

TEST_F(SingleStream, BeginsAgainAfterAPauseOrARejection) {
  spoil(0, 1, [](Reply& reply) { reply.stallAfter = kSegment + 5; });
  start();
  ASSERT_TRUE(test::eventually([&] { return status().bytesDone == kSegment; }));
  ASSERT_EQ(downloader->pauseDownload(), DLE_SUCCESS);
  EXPECT_EQ(status().bytesDone, 0);

  const std::string content = server.content();
  client.onSegment(INTERCEPT_SEGMENT_WRITTEN, [&](const DLESegmentStruct& segment) {
    return content.compare(segment.segmentIndex * kSegment, kSegment, segment.data, segment.size);
  });
  spoil(0, 1, [](Reply& reply) { reply.body[1] ^= 1, reply.body[kSegment] ^= 1; });
  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
  EXPECT_EQ(server.fetches().size(), 3);
  EXPECT_EQ(status().bytesDone, kFileSize);
}

TEST_F(SingleStream, ExaminesTheStatusOfAnAnswerWithoutABody) {
  spoil(0, 1, [](Reply& reply) { reply = {.status = 404}; });
  EXPECT_EQ(run(), Fatal);
  EXPECT_THAT(lastError(), IsError(-4, 404, ErrorAction::Fatal));

  spoil(0, 1, [](Reply& reply) { reply = {.status = 206, .body = "a part"}; });
  EXPECT_EQ(run(), Fatal);

  // Only a question whether the file has changed may be answered that it has not.
  spoil(0, 1, [](Reply& reply) { reply = {.status = 304}; });
  EXPECT_EQ(run(), Fatal);
}

TEST_F(SingleStream, FetchesAgainAfterASilenceAndPausesWhenItLasts) {
  // A silence counts after 101 s.
  os::setClockSpeed(200);
  spoil(0, 1, [](Reply& reply) { reply.stallAfter = 10; });
  start();
  EXPECT_TRUE(completes());
  EXPECT_EQ(server.fetches().size(), 2);

  reset();
  os::setClockSpeed(1000);
  spoil(0, kAlways, [](Reply& reply) { reply.silent = true; });
  EXPECT_EQ(run(), Paused);
  EXPECT_THAT(lastError(), IsError(-45, 60, ErrorAction::PauseAndReport));
  // The worker may have asked once more before the monitor decided.
  EXPECT_THAT(server.fetches().size() - 2, testing::AnyOf(13, 14));
}

TEST_F(SingleStream, TakesNoOtherSuccessForAFileOfKnownSize) {
  request.prefs.singleStream = false;
  for (const Reply& answer : {Reply{.status = 204}, Reply{.status = 202, .body = "come back later"}}) {
    server.script([answer](const Request& asked, Reply& reply) {
      if (asked.method == "GET") reply = answer;
    });
    EXPECT_EQ(run(), Fatal);
    EXPECT_THAT(lastError(), IsError(-40, answer.status, ErrorAction::Fatal));
  }
}

TEST_F(SingleStream, DecompressesAllOfAGzipBody) {
  const std::string compressed = gzipped(server.content());
  serveCompressed(compressed + gzipped("and more"));
  ASSERT_EQ(run(), Completed);
  EXPECT_TRUE(targetHolds(server.content() + "and more"));
  EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));

  EXPECT_EQ(run(), FailedAtEnd);
  EXPECT_EQ(lastError().errorType, -100);

  reset();
  serveCompressed(compressed.substr(0, compressed.size() - 1));
  EXPECT_EQ(run(), FailedAtEnd);
  EXPECT_THAT(lastError(), IsError(-60, 0, ErrorAction::Fatal));
  EXPECT_THAT(filesInFolder(), IsEmpty());
}

// A client that checks the file at its end sees it as it would be at the target, and only one that it accepts replaces
// the copy there.
TEST_F(SingleStream, ShowsTheClientTheDecodedBodyBeforeItReplacesTheCopy) {
  request.prefs.extraHeaders = {{"If-None-Match", "\"v0\""}};
  const std::string file = server.content();
  std::string seen;
  client.onText(INTERCEPT_FILE_RECEIVED, [&](const std::string& path) {
    seen = os::readFile(path).valueOr("none");
    return seen.size() == file.size() ? 0 : IDleIntercept::kEndDispatch;
  });
  for (const size_t length : {file.size(), file.size() - kSegment}) {
    SCOPED_TRACE(length);
    reset();
    serveCompressed(gzipped(file.substr(0, length)));
    test::writeFile(target, "the client's copy");
    const bool isWhole = length == file.size();
    EXPECT_EQ(run(), isWhole ? Completed : FailedAtEnd);
    EXPECT_TRUE(seen == file.substr(0, length)) << "the client saw " << seen.size() << " bytes";
    if (!isWhole) {
      EXPECT_THAT(lastError(), IsError(-60, 417, ErrorAction::Fatal));
    }
    EXPECT_TRUE(targetHolds(isWhole ? file : "the client's copy"));
    EXPECT_THAT(filesInFolder(), ElementsAre("file.bin"));
  }
}

TEST_F(SingleStream, BacksOffTwiceAndThenPauses) {
  os::setClockSpeed(200);
  std::vector<os::Clock::time_point> times;
  spoil(0, 3, [&](Reply& reply) {
    times.push_back(os::Clock::now());
    reply = {.status = 429, .headers = {{"Retry-After", times.size() == 1 ? "45" : "-1"}}};
  });
  ASSERT_EQ(run(), Paused);
  EXPECT_THAT(lastError(), IsError(-40, 429, ErrorAction::PauseAndReport));
  ASSERT_EQ(server.fetches().size(), 3);
  EXPECT_GE(times[1] - times[0], 45s);
  EXPECT_GE(times[2] - times[1], 30s);

  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  EXPECT_TRUE(completes());
}

TEST_F(SingleStream, ABackOffYieldsToAPauseAndToAStop) {
  request.prefs.maxRetryAfter = 100'000;
  const auto backsOff = [&](const std::string& count) {
    return test::eventually([&] { return engineLog().find("Retry Count- " + count) != std::string::npos; });
  };
  spoil(0, kAlways, [](Reply& reply) { reply = {.status = 503, .headers = {{"Retry-After", "100000"}}}; });
  start();
  ASSERT_TRUE(backsOff("1"));
  ASSERT_EQ(downloader->pauseDownload(), DLE_SUCCESS);
  const size_t reports = client.progress().size();
  ASSERT_TRUE(test::eventually([&] { return client.progress().size() > reports; }));
  EXPECT_EQ(server.fetches().size(), 1);

  ASSERT_EQ(downloader->resumeDownload(), DLE_SUCCESS);
  ASSERT_TRUE(backsOff("2"));
  EXPECT_EQ(downloader->stopDownload(), DLE_SUCCESS);
}

}  // namespace
}  // namespace miravel
