// The engine's rules that need neither a network nor threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "download/errors.h"
#include "download/files/file_handle.h"
#include "download/files/file_utils.h"
#include "download/http/response_checks.h"
#include "download/manager/adaptive_controller.h"
#include "download/preferences.h"
#include "os/files.h"
#include "support/sandbox.h"

namespace miravel::dle {
namespace {

using Kind = DLEErrorKind;
using enum ErrorAction;
using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::Le;

TEST(ErrorManager, RetriesEachKindUpToItsLimitAndThenCountsAfresh) {
  const struct {
    Kind kind;
    int retries;
    ErrorAction atLimit;
    int type;
  } cases[] = {
      {Kind::ConnectionError, 12, PauseAndReport, -45},  {Kind::TimeOut, 12, PauseAndReport, -45},
      {Kind::Intermittent, 12, PauseAndReport, -40},     {Kind::Unparsable, 12, PauseAndReport, -40},
      {Kind::BackOff, 2, PauseAndReport, -40},           {Kind::SegmentCheck, 10, Fatal, -60},
      {Kind::ServerUnreachable, 0, PauseAndReport, -50}, {Kind::NotReady, 0, Fatal, -40},
  };
  DLEErrorManager errors;
  for (const auto& [kind, retries, atLimit, type] : cases) {
    for (int round = 0; round < 2; ++round) {
      int count = 0;
      while (count < 100 && errors.classify({.kind = kind}) != atLimit) ++count;
      EXPECT_EQ(count, retries) << static_cast<int>(kind);
      EXPECT_EQ(errors.getError().errorType, type);
    }
  }
}

TEST(ErrorManager, CountsRejectionsBySegmentAndWaitsLongerTheSecondTime) {
  DLEErrorManager errors;
  for (uint32_t segment = 0; segment < 20; ++segment) {
    EXPECT_EQ(errors.classify(DLEErrorInfo::rejectedSegment(segment)), RetryAtOnce);
  }
  EXPECT_EQ(errors.classify({.kind = Kind::BackOff}), RetryAfterWait);
  EXPECT_THAT(errors.getError().waitSeconds, AllOf(Ge(10U), Le(14U)));
  errors.resetIntermittentErrors();
  errors.classify({.kind = Kind::BackOff});
  EXPECT_THAT(errors.getError().waitSeconds, AllOf(Ge(30U), Le(39U)));
}

TEST(ResponseChecks, ClassifiesABusyServerByMode) {
  const struct {
    int status;
    const char* retryAfter;
    Kind inSegments;
    Kind inStream;
  } cases[] = {
      {408, "", Kind::TimeOut, Kind::BackOff},          {429, "60", Kind::HttpError, Kind::BackOff},
      {503, "61", Kind::Intermittent, Kind::HttpError}, {504, "-5", Kind::Intermittent, Kind::BackOff},
      {500, "", Kind::HttpError, Kind::HttpError},
  };
  for (const auto& [status, retryAfter, inSegments, inStream] : cases) {
    const os::HttpResponseHead head{status, {{"retry-after", retryAfter}}};
    DownloadPreferences prefs;
    EXPECT_EQ(errorOfStatus(head, prefs).kind, inSegments) << status;
    prefs.singleStreamInEffect = true;
    EXPECT_EQ(errorOfStatus(head, prefs).kind, inStream) << status;
    prefs.noRetrialInEffect = true;
    EXPECT_EQ(errorOfStatus(head, prefs).kind, Kind::HttpError) << status;
  }
}

TEST(ResponseChecks, ReadsOnlyAWellFormedContentRange) {
  const auto range = parseContentRange("Bytes 4294967296-6442450943/6442450944");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->range.length(), uint64_t{1} << 31);
  for (const char* text : {"", "bytes ", "bytes */9", "bytes 0-1/*", "bytes 2-1/9", "bytes 0-9/9", "bytes -1/9",
                           "bytes 0/9-1", "items 0-1/9", "bytes 0-1/18446744073709551616"}) {
    EXPECT_FALSE(parseContentRange(text)) << text;
  }
}

TEST(Preferences, SplitsAndComposesUrls) {
  const struct {
    const char* url;
    const char* sent;
    const char* fileName;
  } cases[] = {
      {"https://h:8443/a/b/f.zip?x=1", "https://h:8443/a/b/f.zip?x=1", "f.zip?x=1"},
      {"HTTPS://h:443/f", "https://h/f", "f"},
      {"ftp://h:/f", "http://h/f", "f"},
      {"h:443", "http://h:443/", ""},
      {"http://[::1]/a b", "http://[::1]/a%20b", "a b"},
  };
  for (const auto& [url, sent, fileName] : cases) {
    DownloadPreferences prefs;
    ASSERT_TRUE(prefs.splitURL(url));
    EXPECT_EQ(prefs.server.compose(), sent);
    EXPECT_EQ(prefs.fileName, fileName);
  }
}

TEST(Preferences, ClampsAndMerges) {
  DownloadPreferences prefs;
  prefs.apply({.proxyPassword = "kept", .segmentSize = 0, .connectionCount = 16, .extraHeaders = {{"B", "2"}}});
  EXPECT_EQ(prefs.segmentSize, 65'536);
  EXPECT_EQ(prefs.connectionCount, 12);

  prefs.apply({.adaptive = true, .segmentSize = 4'194'305, .connectionCount = 51, .extraHeaders = {{"A", "1"}}});
  EXPECT_EQ(prefs.segmentSize, 4'194'304);
  EXPECT_EQ(prefs.connectionCount, 40);
  EXPECT_EQ(prefs.proxyPassword, "kept");
  EXPECT_THAT(prefs.getHeaderArray(), ElementsAre(HTTPHeader{"A", "1"}, HTTPHeader{"B", "2"}));

  prefs.apply({.extraHeaders = {{"C", "3"}}, .replaceHeaders = true});
  EXPECT_THAT(prefs.getHeaderArray(), ElementsAre(HTTPHeader{"C", "3"}));
}

class Controller : public testing::Test {
 protected:
  using Decision = AdaptiveController::Decision;

  std::optional<Decision> decideAfter(int seconds, uint64_t kilobytesPerSecond) {
    while (seconds-- > 0) controller.takeSample(++now, total += kilobytesPerSecond * 1000);
    return controller.decide(0);
  }

  AdaptiveController controller;
  uint64_t now = 0;
  uint64_t total = 0;
};

TEST_F(Controller, FollowsSteadyThroughputAndProbesBothWaysWhenItIsFlat) {
  using enum dle::AdaptiveController::Decision;
  EXPECT_EQ(decideAfter(3, 1000), std::nullopt);
  const std::pair<uint64_t, Decision> steps[] = {
      {1000, OneMore},  {1200, OneMore}, {1250, NoChange}, {1250, NoChange}, {1250, OneFewer}, {1150, OneMore},
      {1150, NoChange}, {1150, OneMore}, {1150, OneFewer}, {900, OneFewer},  {700, OneMore},
  };
  for (const auto& [rate, decision] : steps) EXPECT_EQ(decideAfter(16, rate), decision) << "second " << now;
  EXPECT_EQ(controller.reportStatistics().controllerState, "EXCITE");

  EXPECT_EQ(controller.decide(501), OneFewer);
  EXPECT_EQ(controller.reportStatistics().queueState, "DAMP");
}

TEST(FileFunctions, TellAFullDiskFromADeniedWrite) {
  ErrorStruct error;
  for (const auto& [number, type] : {std::pair(ENOSPC, -30), {EDQUOT, -30}, {EROFS, -20}, {EIO, -70}}) {
    DLEErrorManager::fileSystemError(fileErrorCode(os::Error{number}), error, "/path");
    EXPECT_EQ(error.errorType, type) << number;
  }
  EXPECT_EQ(DLEErrorManager::diskErrorCode(test::scratchPath(), UINT64_MAX), 10020);
  EXPECT_EQ(DLEErrorManager::diskErrorCode(test::scratchPath(), 1), 10030);

  const std::string folder = test::makeFolder(test::scratchPath("locked"));
  os::setMode(folder, 0500);
  const auto isDenied = [&] {
    int code = 0;
    return !createFile(folder + "/file", code) && code == 513 ? 1 : 0;
  };
  EXPECT_EQ(test::asOrdinaryUser(isDenied), 1);
}

TEST(FileFunctions, ReadAndWriteBeyondFourGibibytes) {
  constexpr uint64_t kFar = uint64_t{5} << 30;
  DownloadFileHandle file;
  ASSERT_TRUE(file.init(test::writeFile(test::scratchPath("sparse"), "")));
  ASSERT_TRUE(file.writeAt(kFar, "end"));
  std::string bytes;
  ASSERT_TRUE(file.readToEnd(bytes, kFar - 1));
  EXPECT_EQ(bytes, std::string("\0end", 4));
  EXPECT_FALSE(file.readAt(kFar, bytes));
}

}  // namespace
}  // namespace miravel::dle
