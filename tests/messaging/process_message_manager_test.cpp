/*
 * Exercises the message manager from both sides: how it picks a handler for an incoming name, and
 * how it addresses what it sends. The fixture initializes a small manager of its own with a
 * recording host, and the tests compare the recorded messages as short lines of text. The handler
 * tables are static and so shared by all managers, while the identity belongs to each one. The
 * function at the end gives the process its single default manager.
 */
#include "messaging/process_message_manager.h"

#include <gmock/gmock.h>

#include "support/recording_host.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using testing::ElementsAre;

// A plug-in that, unlike Miravel, has a manager for each instance.
class Manager : public ProcessMessageManager {
 public:
  using ProcessMessageManager::identity;

  std::unique_ptr<ProcessMessageManager> createNewInstance() override { return std::make_unique<Manager>(); }

  // Replaces both tables as a whole. An entry without an object runs on the manager that received
  // the message, and one with an object in the text table runs on that object.
  static void registerHandlers(Manager* other) {
    const auto byText = static_cast<decltype(TextHandlers::ClassData::function)>(&Manager::echoText);
    const auto byMessage = static_cast<decltype(MessageHandlers::ClassData::function)>(&Manager::echoSource);
    mFunctionMapper = {{"text", {byText}}, {"both", {byText}}, {"delegated", {byText, other}}};
    mFunctionMessageObjectMapper = {{"whole", {byMessage}}, {"both", {byMessage}}, {"foreign", {byMessage, other}}};
  }

 private:
  ProcessMessageOutput echoText(const std::string& xml) { return identity().appletID + ":" + xml; }
  ProcessMessageOutput echoSource(const MessageObject& message) { return message.sourceID; }
};

class Messaging : public testing::Test {
 protected:
  void SetUp() override {
    const std::string loadData =
        "<load><CommandLineArguments><appletID>me</appletID><appletVersion>3</appletVersion>"
        "<appletInstanceID>me-1</appletInstanceID><isHighDPI>true</isHighDPI><appletDIR>" +
        test::scratchPath("Panel") + "</appletDIR></CommandLineArguments></load>";
    manager.initialize(loadData.c_str(), &host.init);
  }

  // Gives one line for each message, such as "e to Applet/X/1". Empty parts leave their slashes
  // standing, as in "a to Core//".
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const MessageObject& m : host.sent) {
      lines.push_back(m.message + " to " + m.targetType + "/" + m.targetID + "/" + m.targetVersion +
                      (m.isAsync ? " async" : ""));
    }
    return lines;
  }

  test::RecordingHost host;
  Manager manager;
};

TEST_F(Messaging, DispatchesByName) {
  Manager other;
  Manager::registerHandlers(&other);
  MessageObject message;
  message.sourceID = "sender";
  // "both" is in both tables, and "me:x" shows that the text handler wins. "delegated" runs on
  // other, which was never initialized and so has an empty appletID. "foreign" stays unanswered
  // although its handler would return "sender", and "Text" fails because case counts.
  const std::pair<const char*, std::string> kCases[] = {{"text", "me:x"},    {"both", "me:x"}, {"delegated", ":x"},
                                                        {"whole", "sender"}, {"foreign", ""},  {"Text", ""}};
  for (const auto& [name, expected] : kCases) {
    ProcessMessageOutput output;
    EXPECT_EQ(manager.processMessage(name, "x", output, message), !expected.empty()) << name;
    EXPECT_EQ(output.GetOutputStr(), expected) << name;
  }
}

TEST_F(Messaging, AddressesEachSender) {
  host.reply = "answer";
  EXPECT_EQ(manager.sendSyncMessageToCore("a", ""), "answer");
  manager.sendAsyncMessageToCore("b", "");
  manager.sendSyncMessageToContainer("c", "");
  manager.sendAsyncMessageToContainer("d", "");
  manager.sendSyncMessageToApplet("X", "1", "e", "");
  manager.sendAsyncMessageToApplet("X", "1", "f", "");
  // These two go straight through the gateway without a message name, which is why their lines
  // begin with a space.
  MessageObject direct;
  manager.getExternalGateway()->sendMessageToCore(direct);
  manager.getExternalGateway()->sendMessageToProcContainer(direct);
  EXPECT_THAT(sent(), ElementsAre("a to Core//", "b to Core// async", "c to Container//", "d to Container// async",
                                  "e to Applet/X/1", "f to Applet/X/1 async", " to Core//", " to ProcessExe//"));
}

TEST_F(Messaging, FillsOnlyTheSourceFieldsThatAreEmpty) {
  MessageObject message;
  message.sourceID = "another";
  manager.sendMessage(message);
  const MessageObject& seen = host.sent.at(0);
  EXPECT_THAT((std::vector{seen.sourceID, seen.sourceVersion, seen.sourceInstanceID}),
              ElementsAre("another", "3", "me-1"));
  EXPECT_FALSE(manager.identity().isHighDPI);
}

// The first query gets no name, so "a" goes out without an address and "b" asks again. Once the
// host has named P, the answer is kept, and "c" goes out without a query.
TEST_F(Messaging, AsksForItsParentUntilItIsNamed) {
  manager.sendMessageToParent("a", "", false);
  host.reply = "<relation><relative_name>P</relative_name><relative_version>9</relative_version></relation>";
  manager.sendMessageToParent("b", "", true);
  manager.sendMessageToParent("c", "", false);
  EXPECT_THAT(sent(), ElementsAre("GetAppletRelation to Core//", "a to Applet//", "GetAppletRelation to Core//",
                                  "b to Applet/P/9 async", "c to Applet/P/9"));
}

// A manager made under the empty name cannot be looked up again, so the pointer is the only way to
// remove it. Finalizing with an empty name removes the named ones too.
TEST_F(Messaging, KeepsOneManagerPerInstance) {
  EXPECT_EQ(Manager::getInstance("a", false), nullptr);
  ProcessMessageManager* named = Manager::getInstance("a", true);
  ProcessMessageManager* unnamed = Manager::getInstance("", true);
  ASSERT_TRUE(named && unnamed);
  EXPECT_EQ(Manager::getInstance("a", false), named);
  EXPECT_EQ(Manager::getInstance("", false), nullptr);
  EXPECT_TRUE(Manager::removeInstance(unnamed));
  EXPECT_FALSE(Manager::removeInstance("b"));
  manager.finalize("");
  EXPECT_EQ(Manager::getInstance("a", false), nullptr);
}

TEST_F(Messaging, PrefersTheResourcesOfTheUiBundle) {
  EXPECT_EQ(manager.getResourceDir(), test::scratchPath("Panel/resource"));
  const std::string inBundle = test::makeFolder(test::scratchPath("Panel/PanelUI.bundle/Contents/Resources"));
  // The second answer differs only because the bundle's folder now exists, so the choice must be
  // made at each call and not remembered.
  EXPECT_EQ(manager.getResourceDir(), inBundle);
}

TEST(Gateway, ReleasesTheHostsReplyOnceAfterCopyingIt) {
  // The callbacks are passed as plain function pointers and cannot capture, so what they share has
  // to be static.
  static char reply[] = "answer";
  static int releases = 0;
  ExternalGatewayBase gateway;
  EXPECT_EQ(gateway.sendMessage({}), "");

  const InitializationStructure init{
      .sendCallback = [](const MessageStruct*, MiravelReleaseFunction* release) -> const char* {
        *release = [](const void* text) {
          // Releasing the right pointer adds 1 and a wrong one adds 100, so a total of 1 proves a
          // single, correct release. Overwriting the first letter would turn a copy made too late
          // into "!nswer".
          releases += text == reply ? 1 : 100;
          reply[0] = '!';
          return true;
        };
        // The second reply is null although a release function is set, and the count must stay at
        // 1.
        return releases == 0 ? reply : nullptr;
      }};
  ASSERT_TRUE(gateway.registerHost(&init));
  EXPECT_EQ(gateway.sendMessage({}), "answer");
  EXPECT_EQ(gateway.sendMessage({}), "");
  EXPECT_EQ(releases, 1);
}

}  // namespace

ProcessMessageManager* GetMessageManager() {
  static Manager manager;
  return &manager;
}

}  // namespace miravel
