// The header bar and the status bar of the host's container. What all UI records share is told in alerts.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "appletclients/records/action_receiver.h"

namespace miravel {

struct HeaderBarData {
  HeaderBarData() = default;
  explicit HeaderBarData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const HeaderBarData&) const = default;

  // Empty for a key that is not there.
  const std::string& getData(const std::string& key) const;
  bool hasActionReceiver() const { return !getData("actionMessage").empty(); }

  std::string progress;
  bool showButton = false;
  std::string buttonText;
  int32_t headerBarState = 0;  // 0 to 3.
  // Further elements by name. Reading puts every element here; in writing, a field wins over an entry of its name.
  std::map<std::string, std::string> data;
  bool glowIcon = false;
  int32_t color = 0;
};

struct StatusBarData {
  enum class ImageType : int32_t { None, Spinner, Pause };
  enum class ActionType : int32_t { None, Pause, Resume, Text };

  StatusBarData() = default;
  explicit StatusBarData(const std::string& xml);
  std::string toXmlString() const;
  bool operator==(const StatusBarData&) const = default;

  static ImageType getImageTypeFromString(const std::string& word);
  static std::string getStringOfImageType(ImageType value);
  static ActionType getActionTypeFromString(const std::string& word);
  static std::string getStringOfActionType(ActionType value);

  ImageType imageType = ImageType::None;
  std::string message;
  std::string progress;
  ActionType actionType = ActionType::None;
  std::string actionText;
  ActionReceiverClientInfo actionReceiverClientInfo;
  std::string onActionMessage;
  std::string context;
};

}  // namespace miravel
