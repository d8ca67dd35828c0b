// The client of the host's UI container, which draws the bars, alerts and dialogs that all applets share. Each command
// is one message on the calling thread, and returns when the host's send does; any thread may give one. Unless it says
// otherwise, a command is true when the container answers "true".
#pragma once

#include <map>
#include <string>

#include "appletclients/records/alerts.h"
#include "appletclients/records/bars.h"
#include "appletclients/records/indicators.h"
#include "messaging/external_gateway.h"

namespace miravel {

struct ContainerClientInfo {
  std::string sourceID;
  std::string sourceVersion;
  std::string sourceInstanceID;
  std::string targetID;
  std::string targetVersion;
  std::string targetType;  // Empty means "Applet".
};

struct JQSJumpUrlData {
  std::string clientId;
  std::string redirectURI;
  std::string scope;
  std::string responseType;
  std::string proxyUserName;
  std::string proxyPassword;
  std::string errorHandlingEnabled;
};

struct SelfUpdateData {
  std::map<std::string, std::string> arguments;
};

struct ProxyCredentials {
  std::string userName;
  std::string password;
};

class ContainerClient {
 public:
  // The gateway must outlive the client.
  ContainerClient(ContainerClientInfo info, const ExternalGatewayBase* gateway);
  virtual ~ContainerClient() = default;

  // The transport of every command. `isAsync` only tells the container that nobody awaits an answer.
  virtual std::string sendMessageFromClient(const std::string& message, const std::string& xmlData, bool isAsync,
                                            bool mainThread) const;

  // Names this client as the receiver.
  void fillClientInfo(ActionReceiverClientInfo& receiver) const;

  // These fill in the receiver of the caller's record before they send it.
  bool showStatusBar(StatusBarData& bar) const;
  bool showAlert(AlertData& alert) const;
  bool ShowContinueOfflineBar(AlertData& alert) const;
  bool showAlertWithList(AlertWithListData& alert) const;
  bool showTrayNotification(TrayNotificationData& notification, bool force) const;

  // Bars and indicators.
  bool hideStatusBar() const;
  bool showHeaderBar(const HeaderBarData& bar) const;
  bool hideHeaderBar() const;
  bool showNavigationBar() const;
  bool hideNavigationBar() const;
  bool showBottomBarWithClose(const std::string& data) const;
  bool removeBottomBarWithClose(const std::string& data) const;
  bool updateDock(const DockData& dock) const;
  bool pinNavigationTab(const PinData& pin) const;
  bool changeNotificationIcon(const NotificationIconData& icon) const;
  bool showWaitingSpinnerToUI() const;

  // Windows and dialogs.
  bool ShowFileOpenDialog() const;
  bool ShowFileOpenDialog(const std::string& data) const;
  bool ShowProxyDialog() const;
  bool ShowContainerWindow() const;
  bool ShowReLaunchDialog() const;
  // False only when the notice is already showing.
  bool showPII() const;

  // What the user may do.
  bool enableSignOut() const;
  bool disableSignOut() const;
  bool enableMainWindowToHide() const;
  bool disableMainWindowToHide() const;
  bool enableQuit() const;
  bool disableQuit() const;
  bool enablePreferences() const;
  bool disablePreferences() const;

  // Links. The first answers the reply as a number, the second as it is.
  int openJQSJumpUrl(const JQSJumpUrlData& link) const;
  std::string launchJQSJumpUrl(const std::string& data) const;
  bool openHelpLink() const;

  // The host itself.
  bool doSelfUpdate(const SelfUpdateData& update) const;
  bool restartFolvane() const;
  bool isOfflineMode() const;
  // False for an empty reply, which empties `profile` but leaves `params`.
  bool getProfileDataXml(std::string& profile) const;
  bool getConfigParams(const std::string& request, std::string& params) const;
  // False unless the reply is XML. What the reply lacks stays as it was.
  bool getProxyCredentials(ProxyCredentials& credentials) const;

 private:
  static constexpr const char* kNoArguments = "<container/>";

  // fetch and ask await the answer; tell does not.
  std::string fetch(const char* message, const std::string& xmlData = kNoArguments) const;
  bool ask(const char* message, const std::string& xmlData = kNoArguments) const;
  bool tell(const char* message, const std::string& xmlData = kNoArguments, bool mainThread = false) const;
  template <typename Record>
  std::string withReceiver(Record& record, bool force = false) const;

  const ContainerClientInfo info_;
  const ExternalGatewayBase* const gateway_;
  const bool autoFillReceiverInfo_ = true;
};

}  // namespace miravel
