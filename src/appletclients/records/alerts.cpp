#include "appletclients/records/alerts.h"

#include "appletclients/records/record_fields.h"

namespace miravel {
namespace {

using AlertIcon = AlertData::AlertIconType;
using Scrim = AlertData::ScrimType;
using ListType = AlertWithListData::AlertType;
using ListIcon = AlertWithListData::AlertWithListIconType;
using LineIcon = AlertWithListData::AlertTextIcon;
using Line = AlertWithListData::MessageDetails;

constexpr Word<AlertIcon> kAlertIcons[] = {
    {AlertIcon::Panel, "panel"},
    {AlertIcon::Warn, "warn"},
};

constexpr Word<Scrim> kScrims[] = {
    {Scrim::NoNetwork, "no_network"},
    {Scrim::Modal, "modal"},
    {Scrim::HideModal, "hide_modal"},
    {Scrim::HideNoNetwork, "hide_no_network"},
    {Scrim::SignIn, "signin"},
    {Scrim::Generic, "generic"},
    {Scrim::NoNetworkRetryAfter, "no_network_retryafter"},
};

constexpr Word<ListType> kListTypes[] = {
    {ListType::Modal, "modal"},
    {ListType::Float, "float"},
    {ListType::ModalNoTitle, "modal_noTitle"},
    {ListType::ModalNoTitleFloat, "modal_noTitle_float"},
};

constexpr Word<ListIcon> kListIcons[] = {
    {ListIcon::AppsError, "AppsError"},
    {ListIcon::FontsError, "FontsError"},
    {ListIcon::FilesError, "FilesError"},
    {ListIcon::App, "App"},
};

constexpr Word<LineIcon> kLineIcons[] = {
    {LineIcon::Warning, "warning"},
    {LineIcon::None, "none"},
};

void alertFields(auto& field, auto& alert) {
  field("showIcon", alert.showIcon);
  field("iconType", alert.iconType, kAlertIcons);
  field("titleText", alert.titleText);
  field("alertText", alert.alertText);
  field("isModal", alert.isModal);
  field("onActionMessage", alert.onActionMessage);
  field("context", alert.context);
  field("okText", alert.okText);
  field("cancelText", alert.cancelText);
  field("visibilityState", alert.visibilityState, kScrims);
  field(alert.actionReceiverClientInfo);
}

void listFields(auto& field, auto& list) {
  field("type", list.type, kListTypes);
  field("title", list.title);
  field("heading", list.heading);
  field("subHeading", list.subHeading);
  field("picture", list.picture);
  field("linkText", list.linkText);
  field("iconType", list.iconType, kListIcons);
  field("onActionMessage", list.onActionMessage);
  field("sendViaMainThread", list.sendViaMainThread);
  field("context", list.context);
  field(list.actionReceiverClientInfo);
  field("okText", list.okText);
  field("cancelText", list.cancelText);
  field("tertiatyButtonText", list.tertiatyButtonText);
}

FNXUtils::XMLElement writeLine(const Line& line) {
  return {"message",
          {{"heading", line.heading},
           {"subHeading", line.subHeading},
           {"linkText", line.linkText},
           {"iconType", wordOf(kLineIcons, line.iconType)},
           {"context", line.context},
           {"onActionMessage", line.onActionMessage}}};
}

Line readLine(std::map<std::string, std::string> children) {
  return {
      .heading = children["heading"],
      .subHeading = children["subHeading"],
      .linkText = children["linkText"],
      .context = children["context"],
      .onActionMessage = children["onActionMessage"],
      // Here a missing element and an empty one differ.
      .iconType = children.contains("iconType") ? valueOf(kLineIcons, children["iconType"]) : LineIcon::None,
  };
}

}  // namespace

AlertData::AlertData(const std::string& xml) {
  if (const RecordReader reader("AlertData", xml); reader) alertFields(reader, *this);
}

std::string AlertData::toXmlString() const {
  RecordWriter writer("AlertData");
  alertFields(writer, *this);
  return writer.root().toXML();
}

AlertIcon AlertData::getAlertIconTypeFromString(const std::string& word) { return valueOf(kAlertIcons, word); }
std::string AlertData::getStringOfAlertIconType(AlertIconType value) { return wordOf(kAlertIcons, value); }
Scrim AlertData::getScrimTypeFromString(const std::string& word) { return valueOf(kScrims, word); }
std::string AlertData::getStringOfScrimType(ScrimType value) { return wordOf(kScrims, value); }

AlertWithListData::AlertWithListData(const std::string& xml) {
  const RecordReader reader("AlertWithList", xml);
  if (!reader) return;
  listFields(reader, *this);
  for (FNXUtils::XMLNode* line : reader.parser().nodes("/AlertWithList/messages/message")) {
    messages.push_back(readLine(reader.parser().getMapFromNode(line)));
  }
}

std::string AlertWithListData::toXmlString() const {
  RecordWriter writer("AlertWithList");
  listFields(writer, *this);
  FNXUtils::XMLElement lines("messages");
  for (const Line& line : messages) lines.add(writeLine(line));
  return writer.root().add(std::move(lines)).toXML();
}

ListType AlertWithListData::getAlertTypeFromString(const std::string& word) { return valueOf(kListTypes, word); }
std::string AlertWithListData::getStringOfAlertType(AlertType value) { return wordOf(kListTypes, value); }
ListIcon AlertWithListData::getIconTypeFromString(const std::string& word) { return valueOf(kListIcons, word); }
std::string AlertWithListData::getStringOfIconType(AlertWithListIconType value) { return wordOf(kListIcons, value); }
LineIcon AlertWithListData::getIconTextTypeFromString(const std::string& word) { return valueOf(kLineIcons, word); }
std::string AlertWithListData::getStringOfIconTextType(AlertTextIcon value) { return wordOf(kLineIcons, value); }

}  // namespace miravel
