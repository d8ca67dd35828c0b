#include "sessions/install/download_request.h"

#include <gmock/gmock.h>

#include "plugin.h"
#include "sessions/install/download_documents.h"
#include "sessions/vkm_global_data.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using hosting::element;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Pair;

bool fill(downloadRelatedData& data, const std::string& arguments) {
  return data.constructDLEParamaters(Arguments("<vkmargs>" + arguments + "</vkmargs>"));
}

std::string validationArgument(size_t fileSize, uint32_t segmentSize) {
  const std::string path = test::scratchPath("validation.xml");
  const std::string data = test::writeFile(test::scratchPath("data"), std::string(fileSize, 'x'));
  EXPECT_TRUE(MD5Validator().createSignatureFile(data, path, segmentSize));
  return element("validationFilePath", path);
}

TEST(DownloadRequest, KeepsAddressesAndHeadersButNoSwitchPasswordOrValidator) {
  downloadRelatedData data;
  VKMGlobalData::getInstance()->setProxyCredentials({"ann", "secret"});
  ASSERT_TRUE(fill(data,
                   "<serverFilePath>url</serverFilePath><cookieURL>cookies</cookieURL>"
                   "<skipHeadCall>true</skipHeadCall><noRetryRequired>true</noRetryRequired>"
                   "<maxRetryVal>7</maxRetryVal><headerData><If-None-Match>tag</If-None-Match></headerData>" +
                       validationArgument(100'000, 65536)));
  for (const DLEPrefStruct* prefs : {&data.request.prefs, &data.sessionPreferences}) {
    EXPECT_TRUE(prefs->singleStream && prefs->noRetrial && !prefs->requestGzip);
    EXPECT_EQ(prefs->maxRetryAfter, 7u);
    EXPECT_EQ(prefs->segmentSize, 65536u);
    EXPECT_EQ(prefs->proxyPassword, "secret");
  }

  VKMGlobalData::getInstance()->setProxyCredentials({});
  ASSERT_TRUE(fill(data, "<skipHeadCall>TRUE</skipHeadCall>"));
  EXPECT_EQ(data.request.serverFilePath, "url");
  EXPECT_EQ(data.cookieURL, "cookies");
  EXPECT_TRUE(data.wantsEntityTag);
  EXPECT_FALSE(data.validator);
  for (const DLEPrefStruct* prefs : {&data.request.prefs, &data.sessionPreferences}) {
    EXPECT_TRUE(!prefs->singleStream && !prefs->noRetrial && prefs->requestGzip);
    EXPECT_EQ(prefs->maxRetryAfter, 0u);
    EXPECT_EQ(prefs->segmentSize, DLEPrefStruct().segmentSize);
    EXPECT_EQ(prefs->proxyPassword, "");
    EXPECT_THAT(prefs->extraHeaders, ElementsAre(Pair("If-None-Match", "tag")));
  }
}

TEST(DownloadRequest, RefusesSegmentsThatTheEngineCannotCut) {
  downloadRelatedData data;
  EXPECT_FALSE(fill(data, validationArgument(2000, 1000)));
  EXPECT_FALSE(fill(data, validationArgument(5'000'000, 8'000'000)));
  EXPECT_TRUE(fill(data, validationArgument(1000, 1000))) << "a single segment is never cut";
  EXPECT_TRUE(fill(data, validationArgument(1000, 8'000'000)));
}

TEST(DownloadDocuments, NameAnErrorWithItsDetails) {
  const DLEParamStruct request{.serverFilePath = "url", .localFilePath = test::scratchPath(), .localFileName = "a.dmg"};
  const std::string folder = request.localFilePath;
  const struct {
    int type;
    ErrorAction action;
    std::vector<testing::Matcher<std::string>> tail;
  } cases[] = {
      {-20,
       ErrorAction::PauseAndReport,
       {"isRecoverable=true", "errorType=writePermissionFailure", "filePath=" + folder}},
      {-45, ErrorAction::RetryAfterWait, {"isRecoverable=true", "errorType=ServerUnresponsive", "serverUrl=url"}},
      {-30,
       ErrorAction::Fatal,
       {"isRecoverable=false", "errorType=DiskFullError", "diskPath=" + folder, testing::MatchesRegex("driveName=.+"),
        "spaceRequired=5000000000"}},
      {-55, ErrorAction::FileChanged, {"isRecoverable=false"}},
  };
  for (auto [type, action, leaves] : cases) {
    leaves.insert(leaves.begin(),
                  {"result=error", "SessionKey=KEY", "qvrErrorType=" + std::to_string(type), "qvrErrorCode=28"});
    const ErrorStruct error{.errorType = type, .errorCode = 28, .errorCategory = action};
    EXPECT_THAT(hosting::Document{downloadErrorXml("KEY", error, request, 5'000'000'000)}.leaves(),
                ElementsAreArray(leaves));
  }
}

}  // namespace
}  // namespace miravel
