/*
 * Runs createSession against a recording host whose answer to the launch of the cloud helper
 * changes from case to case. Each round checks the reply to the caller and how many sessions
 * stayed open.
 */
#include <gmock/gmock.h>

#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "sessions/vkm_global_data.h"
#include "support/recording_host.h"

namespace miravel {
namespace {

TEST(CreateSession, KeepsTheSessionOnlyWhenTheCloudHelperStarted) {
  test::RecordingHost host;
  MiravelManager& manager = *MiravelManager::GetInstance();
  ASSERT_EQ(manager.initialize("<load/>", &host.init), 0);
  MessageObject message;
  message.xmlData = "<vkmargs><launchYarvoHelper>true</launchYarvoHelper></vkmargs>";

  constexpr const char* kRefusal = "<output><result>Success</result><why>capitals</why></output>";
  // An answer without a result still counts as a start, while an empty one gives the general
  // error. "Success" with a capital is not the expected word, so that answer is passed on as it is
  // and no session stays.
  const struct {
    const char* helperSays;
    const char* replyHolds;
    size_t openSessions;
  } kCases[] = {{reply::kSuccess, "<SessionKey>", 1},
                {"<output/>", "<SessionKey>", 1},
                {"", reply::kError, 0},
                {kRefusal, kRefusal, 0}};
  for (const auto& [helperSays, replyHolds, openSessions] : kCases) {
    host.reply = helperSays;
    ProcessMessageOutput output;
    manager.processMessage("createSession", message.xmlData, output, message);
    EXPECT_EQ(host.sent.back().message, "LaunchNimbrelCloudHelper");
    EXPECT_THAT(output.GetOutputStr(), testing::HasSubstr(replyHolds));
    // Emptying the store lets the next case count from zero.
    const auto open = VKMGlobalData::getInstance()->sessions().removeAllSessions();
    EXPECT_EQ(open.size(), openSessions) << helperSays;
    for (const auto& session : open) session->closeSession();
  }
}

}  // namespace
}  // namespace miravel
