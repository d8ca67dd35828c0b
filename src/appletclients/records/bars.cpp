#include "appletclients/records/bars.h"

#include "appletclients/records/record_fields.h"

namespace miravel {
namespace {

using Image = StatusBarData::ImageType;
using Action = StatusBarData::ActionType;

constexpr Word<Image> kImages[] = {
    {Image::None, "none"},
    {Image::Spinner, "spinner"},
    {Image::Pause, "pause"},
};

constexpr Word<Action> kActions[] = {
    {Action::None, "none"},
    {Action::Pause, "pause"},
    {Action::Resume, "resume"},
    {Action::Text, "text"},
};

constexpr const char* kStateName = "headerBarState";
constexpr Word<int32_t> kStates[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}};

void headerFields(auto& field, auto& bar) {
  field("progress", bar.progress);
  field("showButton", bar.showButton);
  field("buttonText", bar.buttonText);
  field("glowIcon", bar.glowIcon);
  field("color", bar.color);
}

void statusFields(auto& field, auto& bar) {
  field("message", bar.message);
  field("progress", bar.progress);
  field("actionText", bar.actionText);
  field("imageType", bar.imageType, kImages);
  field("actionType", bar.actionType, kActions);
  field("onActionMessage", bar.onActionMessage);
  field("context", bar.context);
  field(bar.actionReceiverClientInfo);
}

}  // namespace

HeaderBarData::HeaderBarData(const std::string& xml) {
  const RecordReader reader("HeaderBar", xml);
  if (!reader) return;
  data = reader.parser().getMapFromNode(reader.parser().getNodeForXQuery("/*"));
  headerFields(reader, *this);
  reader(kStateName, headerBarState, kStates);
}

std::string HeaderBarData::toXmlString() const {
  // A reader takes the first element of a name, so a copy left in `data` would hide the field's present value.
  auto further = data;
  const auto dropCopy = [&](const char* name, const auto&) { further.erase(name); };
  headerFields(dropCopy, *this);
  further.erase(kStateName);

  RecordWriter writer("HeaderBar");
  for (const auto& [name, text] : further) writer(name, text);
  headerFields(writer, *this);
  const bool isKnownState = headerBarState >= 0 && headerBarState < std::ssize(kStates);
  writer(kStateName, isKnownState ? wordOf(kStates, headerBarState) : "");
  return writer.root().toXML();
}

const std::string& HeaderBarData::getData(const std::string& key) const {
  static const auto* const absent = new std::string;
  const auto entry = data.find(key);
  return entry != data.end() ? entry->second : *absent;
}

StatusBarData::StatusBarData(const std::string& xml) {
  if (const RecordReader reader("StatusBar", xml); reader) statusFields(reader, *this);
}

std::string StatusBarData::toXmlString() const {
  RecordWriter writer("StatusBar");
  statusFields(writer, *this);
  return writer.root().toXML();
}

Image StatusBarData::getImageTypeFromString(const std::string& word) { return valueOf(kImages, word); }
std::string StatusBarData::getStringOfImageType(ImageType value) { return wordOf(kImages, value); }
Action StatusBarData::getActionTypeFromString(const std::string& word) { return valueOf(kActions, word); }
std::string StatusBarData::getStringOfActionType(ActionType value) { return wordOf(kActions, value); }

}  // namespace miravel
