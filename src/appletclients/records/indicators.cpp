#include "appletclients/records/indicators.h"

#include "appletclients/records/record_fields.h"

namespace miravel {
namespace {

using Icon = NotificationIconData::NotificationIconType;
using Pin = PinData::PinType;
using TrayIcon = TrayNotificationData::NotificationIconType;

constexpr Word<Icon> kIcons[] = {
    {Icon::Normal, "normal"},         {Icon::Sync, "sync"},
    {Icon::SyncError, "syncerror"},   {Icon::Badge, "badge"},
    {Icon::SyncPaused, "syncpaused"}, {Icon::Offline, "offline"},
};

constexpr Word<Pin> kPins[] = {
    {Pin::None, "none"},
    {Pin::Error, "error"},
};

constexpr Word<TrayIcon> kTrayIcons[] = {
    {TrayIcon::Info, "info"},
    {TrayIcon::Warning, "warning"},
    {TrayIcon::Error, "error"},
    {TrayIcon::App, "app"},
};

void dockFields(auto& field, auto& dock) {
  field("showCount", dock.showCount);
  field("count", dock.count);
}

void iconFields(auto& field, auto& icon) {
  field("iconType", icon.iconType, kIcons);
  field("showCount", icon.showCount);
  field("count", icon.count);
}

void pinFields(auto& field, auto& pin) {
  field("type", pin.type, kPins);
  field("index", pin.index);
}

void trayFields(auto& field, auto& notification) {
  field("iconType", notification.iconType, kTrayIcons);
  field("title", notification.title);
  field("message", notification.message);
  field("onActionMessage", notification.onActionMessage);
  field("context", notification.context);
  field("contextHasLocalizationInfo", notification.contextHasLocalizationInfo);
  field(notification.actionReceiverClientInfo);
}

}  // namespace

DockData::DockData(const std::string& xml) {
  if (const RecordReader reader("Dock", xml); reader) dockFields(reader, *this);
}

std::string DockData::toXmlString() const {
  RecordWriter writer("Dock");
  dockFields(writer, *this);
  return writer.root().toXML();
}

NotificationIconData::NotificationIconData(const std::string& xml) {
  if (const RecordReader reader("NotificationIconData", xml); reader) iconFields(reader, *this);
}

std::string NotificationIconData::toXmlString() const {
  RecordWriter writer("NotificationIconData");
  iconFields(writer, *this);
  return writer.root().toXML();
}

Icon NotificationIconData::getIconTypeFromString(const std::string& word) { return valueOf(kIcons, word); }
std::string NotificationIconData::getStringOfIconType(NotificationIconType value) { return wordOf(kIcons, value); }

PinData::PinData(const std::string& xml) {
  if (const RecordReader reader("PinData", xml); reader) pinFields(reader, *this);
}

std::string PinData::toXmlString() const {
  RecordWriter writer("PinData");
  pinFields(writer, *this);
  return writer.root().toXML();
}

Pin PinData::getPinTypeFromString(const std::string& word) { return valueOf(kPins, word); }
std::string PinData::getStringOfPinType(PinType value) { return wordOf(kPins, value); }

TrayNotificationData::TrayNotificationData(const std::string& xml) {
  if (const RecordReader reader("TrayNotificationData", xml); reader) trayFields(reader, *this);
}

std::string TrayNotificationData::toXmlString() const {
  RecordWriter writer("TrayNotificationData");
  trayFields(writer, *this);
  return writer.root().toXML();
}

TrayIcon TrayNotificationData::getIconTypeFromString(const std::string& word) { return valueOf(kTrayIcons, word); }
std::string TrayNotificationData::getStringOfIconType(NotificationIconType value) { return wordOf(kTrayIcons, value); }

}  // namespace miravel
