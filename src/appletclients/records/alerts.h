// The alerts that the host's container shows. Like all UI records they are plain values that go to XML and back; a word
// or a value that an enumeration does not know becomes its fallback, and text that is not XML leaves the defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appletclients/records/action_receiver.h"

namespace miravel {

struct AlertData {
  enum class AlertIconType : int32_t { Warn, Panel };
  // The overlay that goes with the alert.
  enum class ScrimType : int32_t { Modal, HideModal, HideNoNetwork, NoNetwork, SignIn, Generic, NoNetworkRetryAfter };

  AlertData() = default;
  explicit AlertData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const AlertData&) const = default;

  static AlertIconType getAlertIconTypeFromString(const std::string& word);
  static std::string getStringOfAlertIconType(AlertIconType value);
  static ScrimType getScrimTypeFromString(const std::string& word);
  static std::string getStringOfScrimType(ScrimType value);

  ScrimType visibilityState = ScrimType::NoNetwork;
  bool showIcon = false;
  AlertIconType iconType = AlertIconType::Panel;
  std::string titleText;
  std::string alertText;
  bool isModal = false;
  std::string onActionMessage;  // The message that the receiver gets, together with `context`.
  std::string context;
  std::string okText;
  std::string cancelText;
  ActionReceiverClientInfo actionReceiverClientInfo;
};

struct AlertWithListData {
  enum class AlertType : int32_t { Float, Modal, ModalNoTitle, ModalNoTitleFloat };
  enum class AlertWithListIconType : int32_t { AppsError, FontsError, FilesError, App = 4 };
  enum class AlertTextIcon : int32_t { None, Warning };

  // One line of the list.
  struct MessageDetails {
    std::string heading;
    std::string subHeading;
    std::string linkText;
    std::string context;
    std::string onActionMessage;
    AlertTextIcon iconType = AlertTextIcon::None;

    bool operator==(const MessageDetails&) const = default;
  };

  AlertWithListData() = default;
  explicit AlertWithListData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const AlertWithListData&) const = default;

  void addMessageDetails(const MessageDetails& line) { messages.push_back(line); }

  static AlertType getAlertTypeFromString(const std::string& word);
  static std::string getStringOfAlertType(AlertType value);
  static AlertWithListIconType getIconTypeFromString(const std::string& word);
  static std::string getStringOfIconType(AlertWithListIconType value);
  static AlertTextIcon getIconTextTypeFromString(const std::string& word);
  static std::string getStringOfIconTextType(AlertTextIcon value);

  AlertType type = AlertType::Modal;
  std::string title;
  std::string heading;
  std::string subHeading;
  std::string picture;
  AlertWithListIconType iconType = AlertWithListIconType::AppsError;
  std::string onActionMessage;
  std::string context;
  bool sendViaMainThread = false;
  std::string okText;
  std::string cancelText;
  std::string tertiatyButtonText;
  std::string linkText;
  ActionReceiverClientInfo actionReceiverClientInfo;
  std::vector<MessageDetails> messages;
};

}  // namespace miravel
