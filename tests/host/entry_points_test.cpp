/*
 * Calls the two functions that the host uses, initialize and processMessage, and checks what they
 * leave behind in state shared by the whole process: the handler tables, the applet's identity and
 * the link to the container. A throwing handler is put into the table by hand to see what the host
 * gets back. As the tables outlive a test, that entry has to be taken out again.
 */
#include <gmock/gmock.h>

#include <stdexcept>

#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "sessions/vkm_applet.h"
#include "support/test_host.h"

namespace miravel {
namespace {

struct Tables : ProcessMessageManager {
  using ProcessMessageManager::mFunctionMapper;
  using ProcessMessageManager::mFunctionMessageObjectMapper;
};

struct Faulty : Tables {
  ProcessMessageOutput fail(const std::string&) { throw std::runtime_error("broken"); }
};

TEST(EntryPoints, RegisterAllCommandsAndRecordTheApplet) {
  InitializationStructure init{};
  ASSERT_EQ(::initialize("<CommandLineArguments><appletID>me</appletID></CommandLineArguments>", &init), 0);
  EXPECT_EQ(Tables::mFunctionMapper.size(), 31U);
  EXPECT_THAT(Tables::mFunctionMessageObjectMapper,
              testing::ElementsAre(testing::Key("createSession"), testing::Key("startApplet")));
  EXPECT_EQ(VKMApplet::getInstance()->identity().appletID, "me");
}

TEST(EntryPoints, ConnectTheAppletToTheContainer) {
  // The expectations in the callback run for each message that initialize sends, and each is
  // answered with "true".
  InitializationStructure init{.sendCallback = [](const MessageStruct* sent, MiravelReleaseFunction*) {
    EXPECT_STREQ(sent->sourceID, "me");
    EXPECT_STREQ(sent->targetID, "ZoviContainer_BL");
    EXPECT_STREQ(sent->targetVersion, "1.0");
    return "true";
  }};
  ASSERT_EQ(::initialize("<CommandLineArguments><appletID>me</appletID></CommandLineArguments>", &init), 0);
  EXPECT_TRUE(MiravelManager::GetInstance()->containerClient()->isOfflineMode());
}

TEST(EntryPoints, TurnAnExceptionIntoTheFatalErrorReply) {
  Faulty faulty;
  using Handler = ProcessMessageOutput (ProcessMessageManager::*)(const std::string&);
  // The cast turns a pointer to a member of Faulty into one to a member of its base. Calling it is
  // valid only because the entry also names a Faulty object.
  Tables::mFunctionMapper["fail"] = {static_cast<Handler>(&Faulty::fail), &faulty};
  const std::string name = "fail";
  const std::string xml;
  const MessageStruct record = hosting::commandRecord(name, xml);
  // Starts out non-null, so the null seen later proves that processMessage cleared it.
  MiravelReleaseFunction release = ProcessMessageOutput::freeOutputBuffer;
  EXPECT_STREQ(::processMessage(&record, &release), reply::kFatalError);
  EXPECT_EQ(release, nullptr);
  // The entry points to the local faulty and must go before that object does.
  Tables::mFunctionMapper.erase("fail");
}

}  // namespace
}  // namespace miravel
