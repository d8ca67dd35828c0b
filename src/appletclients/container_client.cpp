#include "appletclients/container_client.h"

#include <utility>

#include "foundation/logging/logger.h"
#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_element.h"
#include "foundation/xml/xml_parser.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;

constexpr bool kOnMainThread = true;

std::string getJumpUrlDataXml(const JQSJumpUrlData& link) {
  return XMLElement("JumpUrlData", {{"clientId", link.clientId},
                                    {"redirectURI", link.redirectURI},
                                    {"scope", link.scope},
                                    {"responseType", link.responseType},
                                    {"proxyUserName", link.proxyUserName},
                                    {"proxyPassword", link.proxyPassword},
                                    {"errorHandlingEnabled", link.errorHandlingEnabled}})
      .toXML();
}

std::string getSelfUpdateDataXml(const SelfUpdateData& update) {
  XMLElement arguments("arguments");
  for (const auto& [key, value] : update.arguments) arguments.add({"argument", {{"key", key}, {"value", value}}});
  return XMLElement("SelfUpdateData").add(std::move(arguments)).toXML();
}

bool parseProxyCredentialsXml(ProxyCredentials& credentials, const std::string& xml) {
  FNXUtils::XMLParser parser(fnx::silentLogger());
  if (!parser.initWithXMLString(xml)) return false;
  parser.stringValueForXQuery("/proxy-preferences/proxy-user", credentials.userName);
  parser.stringValueForXQuery("/proxy-preferences/proxy-password", credentials.password);
  return true;
}

}  // namespace

ContainerClient::ContainerClient(ContainerClientInfo info, const ExternalGatewayBase* gateway)
    : info_(std::move(info)), gateway_(gateway) {}

std::string ContainerClient::sendMessageFromClient(const std::string& message, const std::string& xmlData, bool isAsync,
                                                   bool mainThread) const {
  MessageObject sent;
  sent.targetType = info_.targetType.empty() ? kAppletTarget : info_.targetType;
  sent.targetID = info_.targetID;
  sent.targetVersion = info_.targetVersion;
  sent.sourceID = info_.sourceID;
  sent.sourceVersion = info_.sourceVersion;
  sent.sourceInstanceID = info_.sourceInstanceID;
  sent.message = message;
  sent.xmlData = xmlData;
  sent.isAsync = isAsync;
  sent.mainThread = mainThread;
  return gateway_->sendMessageToHost(sent);
}

void ContainerClient::fillClientInfo(ActionReceiverClientInfo& receiver) const {
  receiver = {.id = info_.sourceID, .version = info_.sourceVersion, .instanceId = info_.sourceInstanceID};
}

std::string ContainerClient::fetch(const char* message, const std::string& xmlData) const {
  return sendMessageFromClient(message, xmlData, /*isAsync=*/false, /*mainThread=*/false);
}

bool ContainerClient::ask(const char* message, const std::string& xmlData) const {
  return fetch(message, xmlData) == "true";
}

bool ContainerClient::tell(const char* message, const std::string& xmlData, bool mainThread) const {
  return sendMessageFromClient(message, xmlData, /*isAsync=*/true, mainThread) == "true";
}

template <typename Record>
std::string ContainerClient::withReceiver(Record& record, bool force) const {
  if (autoFillReceiverInfo_ || force) fillClientInfo(record.actionReceiverClientInfo);
  return record.toXmlString();
}

bool ContainerClient::showStatusBar(StatusBarData& bar) const { return tell("ShowStatusBar", withReceiver(bar)); }
bool ContainerClient::showAlert(AlertData& alert) const { return ask("ShowAlert", withReceiver(alert)); }
bool ContainerClient::ShowContinueOfflineBar(AlertData& alert) const {
  return ask("ShowContinueOfflineBar", withReceiver(alert));
}
bool ContainerClient::showAlertWithList(AlertWithListData& alert) const {
  return tell("ShowAlertWithList", withReceiver(alert));
}
bool ContainerClient::showTrayNotification(TrayNotificationData& notification, bool force) const {
  return tell("ShowTrayNotification", withReceiver(notification, force));
}

bool ContainerClient::hideStatusBar() const { return tell("HideStatusBar"); }
bool ContainerClient::showHeaderBar(const HeaderBarData& bar) const { return tell("ShowHeaderBar", bar.toXmlString()); }
bool ContainerClient::hideHeaderBar() const { return tell("HideHeaderBar"); }
bool ContainerClient::showNavigationBar() const { return tell("ShowNavigationBar"); }
bool ContainerClient::hideNavigationBar() const { return tell("HideNavigationBar"); }
bool ContainerClient::showBottomBarWithClose(const std::string& data) const {
  return tell("ShowBottomBarWithClose", data);
}
bool ContainerClient::removeBottomBarWithClose(const std::string& data) const {
  return tell("RemoveBottomBarWithClose", data);
}
bool ContainerClient::updateDock(const DockData& dock) const { return tell("UpdateDock", dock.toXmlString()); }
bool ContainerClient::pinNavigationTab(const PinData& pin) const { return tell("PinNavigationTab", pin.toXmlString()); }
bool ContainerClient::changeNotificationIcon(const NotificationIconData& icon) const {
  return tell("ChangeNotificationIcon", icon.toXmlString());
}
bool ContainerClient::showWaitingSpinnerToUI() const { return ask("ShowWaitingSpinner", ""); }

bool ContainerClient::ShowFileOpenDialog() const { return tell("ShowFileOpenDialog", kNoArguments, kOnMainThread); }
bool ContainerClient::ShowFileOpenDialog(const std::string& data) const {
  return tell("ShowFileOpenDialogWithData", data, kOnMainThread);
}
bool ContainerClient::ShowProxyDialog() const { return tell("ShowProxyDialog"); }
bool ContainerClient::ShowContainerWindow() const { return ask("ShowContainerWindow"); }
bool ContainerClient::ShowReLaunchDialog() const { return ask("ShowReLaunchDialog"); }
bool ContainerClient::showPII() const { return fetch("showPII") != "PII_ShowingNow"; }

bool ContainerClient::enableSignOut() const { return tell("EnableSignOut"); }
bool ContainerClient::disableSignOut() const { return tell("DisableSignOut"); }
bool ContainerClient::enableMainWindowToHide() const { return tell("EnableMainWindowToHide"); }
bool ContainerClient::disableMainWindowToHide() const { return tell("DisableMainWindowToHide"); }
bool ContainerClient::enableQuit() const { return tell("EnableQuit"); }
bool ContainerClient::disableQuit() const { return tell("DisableQuit"); }
bool ContainerClient::enablePreferences() const { return tell("EnablePreferences"); }
bool ContainerClient::disablePreferences() const { return tell("DisablePreferences"); }

int ContainerClient::openJQSJumpUrl(const JQSJumpUrlData& link) const {
  return StringUtils::NativeStringToInt(fetch("OpenJQSJumpURL", getJumpUrlDataXml(link)));
}
std::string ContainerClient::launchJQSJumpUrl(const std::string& data) const { return fetch("LaunchJQSJumpURL", data); }
bool ContainerClient::openHelpLink() const { return tell("OpenHelpLink"); }

bool ContainerClient::doSelfUpdate(const SelfUpdateData& update) const {
  return ask("DoSelfUpdate", getSelfUpdateDataXml(update));
}
bool ContainerClient::restartFolvane() const { return tell("RestartFolvane"); }
bool ContainerClient::isOfflineMode() const { return ask("IsOfflineMode"); }

bool ContainerClient::getProfileDataXml(std::string& profile) const {
  profile = fetch("GetUserProfileXml", "");
  return !profile.empty();
}

bool ContainerClient::getConfigParams(const std::string& request, std::string& params) const {
  std::string reply = fetch("GetConfigParams", request);
  if (reply.empty()) return false;
  params = std::move(reply);
  return true;
}

bool ContainerClient::getProxyCredentials(ProxyCredentials& credentials) const {
  const std::string reply = fetch("GetProxyCredentials");
  return !reply.empty() && parseProxyCredentialsXml(credentials, reply);
}

}  // namespace miravel
