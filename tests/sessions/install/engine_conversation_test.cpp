#include "sessions/install/engine_conversation.h"

#include <gmock/gmock.h>

#include <cstring>

#include "foundation/logging/shared_log.h"
#include "plugin.h"

namespace miravel {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Outcome = EngineConversation::Outcome;

class Conversation : public testing::Test, private EngineConversation::Listener {
 protected:
  // What the record makes happen, in order.
  std::vector<std::string> hear(const Packet& record, Outcome expected = Outcome::GoesOn) {
    events.clear();
    EXPECT_EQ(conversation.handleIPCPackets(record), expected);
    return events;
  }

  EngineConversation conversation{"KEY", *this, sharedLog()};
  std::vector<std::string> events;

 private:
  void engineIsReady() override { events.emplace_back("ready"); }
  void notifyHost(const char* name, const std::string& xml) override {
    std::string event = name;
    for (const std::string& leaf : hosting::Document{xml}.leaves()) event += " " + leaf;
    events.push_back(event);
  }
  bool sendIPCPackets(PACKET_ID id) override {
    events.emplace_back(EngineConversation::request(id).text);
    return true;
  }
};

Packet progress(double percent) {
  return {.id = PACKET_STATUS, .subKind = PACKET_STATUS_PROGRESS, .progress = percent};
}

TEST_F(Conversation, PassesOnEveryThirdStatusWithTheLatestPercentage) {
  EXPECT_THAT(hear(progress(10)), ElementsAre("ready"));
  EXPECT_THAT(hear(progress(20)), ElementsAre("ready"));
  EXPECT_THAT(hear(progress(30)), ElementsAre("ready", "InstallProgress installationPercent=30.000 SessionKey=KEY"));
  hear(progress(40));
  hear(progress(45.6789));
  EXPECT_THAT(hear({.id = PACKET_STATUS, .subKind = 5, .progress = 99}),
              ElementsAre("ready", "InstallProgress installationPercent=45.679 SessionKey=KEY"));
}

TEST_F(Conversation, ReportsErrorsAndAbortsOnlyAfterAnErrorStatus) {
  EXPECT_THAT(hear({.id = PACKET_ERROR, .aux16 = 0xffff, .text = "ignored"}),
              ElementsAre("InstallError exitCode=-1 errorType=DECode SessionKey=KEY"));
  EXPECT_THAT(hear({.id = PACKET_ERROR, .aux16 = 19, .text = "<a> & b"}),
              ElementsAre("InstallError exitCode=19 errorType=DECode SessionKey=KEY conflicting_process=<a> & b"));
  EXPECT_THAT(hear({.id = PACKET_ERROR_CODES, .text = "4,7"}),
              ElementsAre("InstallError errorType=DESubCodes SessionKey=KEY error_sub_codes=4,7"));
  EXPECT_THAT(hear({.id = PACKET_STATUS, .aux16 = 7, .subKind = PACKET_STATUS_ERROR}),
              ElementsAre("ready", "InstallError exitCode=7 errorType=DECode SessionKey=KEY",
                          "Request to abort to Deployment Engine\n"));
}

TEST_F(Conversation, EndsWithTheEnginesExitCodeEvenWhenItsTextFillsTheRecord) {
  Packet done{.id = PACKET_DONE};
  std::memset(done.text, '7', sizeof done.text);
  EXPECT_THAT(hear(done, Outcome::Done), ElementsAre("ready"));
  conversation.parseAndSendDonePacketFromDE(done, "");
  EXPECT_EQ(events.back(), "InstallProgress SessionKey=KEY errorType=DECode exitCode=" +
                               std::string(sizeof done.text, '7') + " isComplete=true");
}

TEST_F(Conversation, GivesTheEngineUpAtThe31stEmptyRecordInARow) {
  for (int i = 0; i < 30; ++i) hear({});
  EXPECT_THAT(hear({.id = 11}), IsEmpty());
  for (int i = 0; i < 30; ++i) hear({});
  hear({}, Outcome::EngineLost);
}

}  // namespace
}  // namespace miravel
