#include "appletclients/container_client.h"

#include <gmock/gmock.h>

#include <functional>

#include "foundation/xml/xml_parser.h"
#include "support/recording_logger.h"

namespace miravel {
namespace {

using Client = ContainerClient;
using testing::ElementsAre;

class Container : public testing::Test {
 protected:
  Container() {
    const InitializationStructure host{.sendCallback = [](const MessageStruct* message, MiravelReleaseFunction*) {
      sent = MessageObject(*message);
      return reply.c_str();
    }};
    gateway.registerHost(&host);
  }

  static inline MessageObject sent;
  static inline std::string reply;
  ExternalGatewayBase gateway;
  const Client client{{"applet", "2.0", "instance", "ZoviContainer_BL", "1.0", ""}, &gateway};
};

TEST_F(Container, AddressesTheContainerAsTheApplet) {
  client.ShowFileOpenDialog();
  EXPECT_THAT((std::array{sent.targetType, sent.targetID, sent.targetVersion, sent.sourceID, sent.sourceVersion,
                          sent.sourceInstanceID}),
              ElementsAre("Applet", "ZoviContainer_BL", "1.0", "applet", "2.0", "instance"));
  Client({.targetType = "Container"}, &gateway).hideStatusBar();
  EXPECT_EQ(sent.targetType, "Container");
}

TEST_F(Container, EachCommandSendsItsMessageAndAcceptsOnlyTrue) {
  enum Mode { Sync, Async, AsyncOnMainThread };
  const std::string none = "<container/>";
  const auto filled = [](auto record) {
    record.actionReceiverClientInfo = {"applet", "2.0", "instance"};
    return record.toXmlString();
  };
  const auto with = [](auto command, auto... arguments) {
    return [=](const Client& self) mutable { return (self.*command)(arguments...); };
  };
  const struct {
    std::function<bool(const Client&)> command;
    const char* message;
    std::string xml;
    Mode mode;
  } cases[] = {
      {with(&Client::showStatusBar, StatusBarData()), "ShowStatusBar", filled(StatusBarData()), Async},
      {with(&Client::showAlert, AlertData()), "ShowAlert", filled(AlertData()), Sync},
      {with(&Client::ShowContinueOfflineBar, AlertData()), "ShowContinueOfflineBar", filled(AlertData()), Sync},
      {with(&Client::showAlertWithList, AlertWithListData()), "ShowAlertWithList", filled(AlertWithListData()), Async},
      {with(&Client::showTrayNotification, TrayNotificationData(), false), "ShowTrayNotification",
       filled(TrayNotificationData()), Async},
      {with(&Client::showHeaderBar, HeaderBarData()), "ShowHeaderBar", HeaderBarData().toXmlString(), Async},
      {with(&Client::updateDock, DockData()), "UpdateDock", DockData().toXmlString(), Async},
      {with(&Client::pinNavigationTab, PinData()), "PinNavigationTab", PinData().toXmlString(), Async},
      {with(&Client::changeNotificationIcon, NotificationIconData()), "ChangeNotificationIcon",
       NotificationIconData().toXmlString(), Async},
      {with(&Client::showBottomBarWithClose, "data"), "ShowBottomBarWithClose", "data", Async},
      {with(&Client::removeBottomBarWithClose, "data"), "RemoveBottomBarWithClose", "data", Async},
      {with(&Client::doSelfUpdate, SelfUpdateData()), "DoSelfUpdate",
       "<SelfUpdateData>\n  <arguments></arguments>\n</SelfUpdateData>", Sync},
      {[](auto& self) { return self.ShowFileOpenDialog(); }, "ShowFileOpenDialog", none, AsyncOnMainThread},
      {[](auto& self) { return self.ShowFileOpenDialog("d"); }, "ShowFileOpenDialogWithData", "d", AsyncOnMainThread},
      {&Client::showWaitingSpinnerToUI, "ShowWaitingSpinner", "", Sync},
      {&Client::hideStatusBar, "HideStatusBar", none, Async},
      {&Client::hideHeaderBar, "HideHeaderBar", none, Async},
      {&Client::showNavigationBar, "ShowNavigationBar", none, Async},
      {&Client::hideNavigationBar, "HideNavigationBar", none, Async},
      {&Client::ShowProxyDialog, "ShowProxyDialog", none, Async},
      {&Client::enableSignOut, "EnableSignOut", none, Async},
      {&Client::disableSignOut, "DisableSignOut", none, Async},
      {&Client::enableMainWindowToHide, "EnableMainWindowToHide", none, Async},
      {&Client::disableMainWindowToHide, "DisableMainWindowToHide", none, Async},
      {&Client::enableQuit, "EnableQuit", none, Async},
      {&Client::disableQuit, "DisableQuit", none, Async},
      {&Client::enablePreferences, "EnablePreferences", none, Async},
      {&Client::disablePreferences, "DisablePreferences", none, Async},
      {&Client::openHelpLink, "OpenHelpLink", none, Async},
      {&Client::restartFolvane, "RestartFolvane", none, Async},
      {&Client::isOfflineMode, "IsOfflineMode", none, Sync},
      {&Client::ShowContainerWindow, "ShowContainerWindow", none, Sync},
      {&Client::ShowReLaunchDialog, "ShowReLaunchDialog", none, Sync},
  };
  for (const auto& [command, message, xml, mode] : cases) {
    SCOPED_TRACE(message);
    for (const char* answer : {"true", "TRUE", "true ", ""}) {
      reply = answer;
      EXPECT_EQ(command(client), reply == "true");
    }
    EXPECT_EQ(sent.message, message);
    EXPECT_EQ(sent.xmlData, xml);
    EXPECT_EQ(sent.isAsync, mode != Sync);
    EXPECT_EQ(sent.mainThread, mode == AsyncOnMainThread);
  }
}

TEST_F(Container, LeavesItsOwnIdentityInTheCallersRecord) {
  AlertData alert;
  alert.actionReceiverClientInfo = {"another", "9", "9"};
  client.showAlert(alert);
  EXPECT_EQ(alert.actionReceiverClientInfo, (ActionReceiverClientInfo{"applet", "2.0", "instance"}));
}

TEST_F(Container, WritesLinksAndUpdateArguments) {
  reply = "42";
  EXPECT_EQ(client.openJQSJumpUrl({"1", "2&", "3", "4", "5", "6", ""}), 42);
  EXPECT_EQ(sent.message, "OpenJQSJumpURL");
  EXPECT_THAT(FNXUtils::XMLParser(sent.xmlData).texts("/JumpUrlData/*"),
              ElementsAre("1", "2&", "3", "4", "5", "6", ""));
  EXPECT_EQ(client.launchJQSJumpUrl("data"), "42");
  EXPECT_EQ(sent.message, "LaunchJQSJumpURL");

  client.doSelfUpdate({{{"b", "2"}, {"a", "1"}}});
  EXPECT_THAT(FNXUtils::XMLParser(sent.xmlData).texts("/SelfUpdateData/arguments/argument/*[self::key or self::value]"),
              ElementsAre("a", "1", "b", "2"));
}

TEST_F(Container, ReadsTheAnswersToItsQuestions) {
  std::string profile = "old";
  std::string params = "old";
  ProxyCredentials credentials{"user", "password"};
  reply = "";
  EXPECT_FALSE(client.getProfileDataXml(profile));
  EXPECT_FALSE(client.getConfigParams("request", params));
  EXPECT_FALSE(client.getProxyCredentials(credentials));
  EXPECT_TRUE(client.showPII());
  EXPECT_EQ(profile, "");
  EXPECT_EQ(params, "old");

  reply = "PII_ShowingNow";
  EXPECT_FALSE(client.showPII());
  EXPECT_FALSE(client.getProxyCredentials(credentials));
  EXPECT_TRUE(client.getProfileDataXml(profile) && client.getConfigParams("request", params));
  EXPECT_EQ(sent.xmlData, "request");
  EXPECT_EQ(profile, reply);
  EXPECT_EQ(params, reply);

  reply = "<proxy-preferences><proxy-password>new</proxy-password></proxy-preferences>";
  EXPECT_TRUE(client.getProxyCredentials(credentials));
  EXPECT_EQ(credentials.userName, "user");
  EXPECT_EQ(credentials.password, "new");
}

TEST_F(Container, KeepsThePasswordOfAnIllFormedReplyOutOfTheLog) {
  test::RecordingLogger log;
  FNXUtils::SetLogger(nullptr, &log);
  ProxyCredentials credentials;
  reply = "<proxy-preferences><proxy-password>top&secret;</proxy-password></proxy-preferences>";
  EXPECT_FALSE(client.getProxyCredentials(credentials));
  FNXUtils::SetLogger(nullptr, nullptr);
  EXPECT_THAT(log.take(), testing::Not(testing::Contains(testing::HasSubstr("secret"))));
}

}  // namespace
}  // namespace miravel
