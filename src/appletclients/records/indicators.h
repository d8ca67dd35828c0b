// The small signs of the host's container: the dock badge, the notification icon, a pin on a navigation tab and a tray
// notification. What all UI records share is told in alerts.h.
#pragma once

#include <cstdint>
#include <string>

#include "appletclients/records/action_receiver.h"

namespace miravel {

struct DockData {
  DockData() = default;
  explicit DockData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const DockData&) const = default;

  bool showCount = true;
  int32_t count = 0;
};

struct NotificationIconData {
  enum class NotificationIconType : int32_t { Sync, SyncError, Badge, SyncPaused, Offline, Normal };

  NotificationIconData() = default;
  explicit NotificationIconData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const NotificationIconData&) const = default;

  static NotificationIconType getIconTypeFromString(const std::string& word);
  static std::string getStringOfIconType(NotificationIconType value);

  NotificationIconType iconType = NotificationIconType::Normal;
  bool showCount = false;
  int32_t count = 0;
};

struct PinData {
  enum class PinType : int32_t { None, Error };

  PinData() = default;
  explicit PinData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const PinData&) const = default;

  static PinType getPinTypeFromString(const std::string& word);
  static std::string getStringOfPinType(PinType value);

  PinType type = PinType::None;
  int32_t index = -1;  // Of the tab.
};

struct TrayNotificationData {
  enum class NotificationIconType : int32_t { Info, Warning, Error, App };

  TrayNotificationData() = default;
  explicit TrayNotificationData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const TrayNotificationData&) const = default;

  static NotificationIconType getIconTypeFromString(const std::string& word);
  static std::string getStringOfIconType(NotificationIconType value);

  NotificationIconType iconType = NotificationIconType::Info;
  std::string message;
  std::string title;
  std::string onActionMessage;
  std::string context;
  ActionReceiverClientInfo actionReceiverClientInfo;
  bool contextHasLocalizationInfo = false;
};

}  // namespace miravel
