#include <gmock/gmock.h>

#include <regex>

#include "appletclients/records/alerts.h"
#include "appletclients/records/bars.h"
#include "appletclients/records/indicators.h"

namespace miravel {
namespace {

const std::string kReceiver =
    "<ActionReceiverClientInfo><id>i</id><version>v</version><instanceId>n</instanceId></ActionReceiverClientInfo>";

template <typename Record>
std::string compactXmlOf(const Record& record) {
  return std::regex_replace(record.toXmlString(), std::regex("\n *"), "");
}

// `xml` has every element, in the order of writing, and none with its default.
template <typename Record>
Record roundTrip(const std::string& xml) {
  const Record record(xml);
  EXPECT_EQ(compactXmlOf(record), xml);
  EXPECT_TRUE(Record("not XML") == Record()) << xml;
  return record;
}

TEST(UiRecords, AlertsReadAllThatTheyWrite) {
  const auto alert = roundTrip<AlertData>(
      "<AlertData><showIcon>true</showIcon><iconType>warn</iconType><titleText>t</titleText>"
      "<alertText>a &amp; b</alertText><isModal>true</isModal><onActionMessage>m</onActionMessage><context> </context>"
      "<okText>o</okText><cancelText>c</cancelText><visibilityState>signin</visibilityState>" +
      kReceiver + "</AlertData>");
  EXPECT_EQ(alert.titleText, "t");
  EXPECT_EQ(alert.alertText, "a & b");
  EXPECT_EQ(alert.actionReceiverClientInfo, (ActionReceiverClientInfo{"i", "v", "n"}));

  const auto list = roundTrip<AlertWithListData>(
      "<AlertWithList><type>float</type><title>t</title><heading>h</heading><subHeading>s</subHeading>"
      "<picture>p</picture><linkText>l</linkText><iconType>App</iconType><onActionMessage>m</onActionMessage>"
      "<sendViaMainThread>true</sendViaMainThread><context>x</context>" +
      kReceiver +
      "<okText>o</okText><cancelText>c</cancelText><tertiatyButtonText>3</tertiatyButtonText><messages><message>"
      "<heading>1</heading><subHeading>2</subHeading><linkText>3</linkText><iconType>warning</iconType>"
      "<context>4</context><onActionMessage>5</onActionMessage></message></messages></AlertWithList>");
  EXPECT_EQ(list.messages.at(0).context, "4");
  EXPECT_THAT(compactXmlOf(AlertWithListData()), testing::HasSubstr("<messages></messages>"));
}

TEST(UiRecords, BarsAndIndicatorsReadAllThatTheyWrite) {
  roundTrip<StatusBarData>(
      "<StatusBar><message>m</message><progress>p</progress><actionText>a</actionText><imageType>spinner</imageType>"
      "<actionType>text</actionType><onActionMessage>o</onActionMessage><context>c</context>" +
      kReceiver + "</StatusBar>");
  roundTrip<HeaderBarData>(
      "<HeaderBar><a>1</a><z>2</z><progress>p</progress><showButton>true</showButton><buttonText>b</buttonText>"
      "<glowIcon>true</glowIcon><color>-7</color><headerBarState>3</headerBarState></HeaderBar>");
  roundTrip<DockData>("<Dock><showCount>false</showCount><count>4</count></Dock>");
  roundTrip<PinData>("<PinData><type>error</type><index>2</index></PinData>");
  roundTrip<NotificationIconData>(
      "<NotificationIconData><iconType>badge</iconType><showCount>true</showCount><count>9</count></"
      "NotificationIconData>");
  roundTrip<TrayNotificationData>(
      "<TrayNotificationData><iconType>app</iconType><title>t</title><message>m</message>"
      "<onActionMessage>o</onActionMessage><context>c</context>"
      "<contextHasLocalizationInfo>true</contextHasLocalizationInfo>" +
      kReceiver + "</TrayNotificationData>");
}

TEST(UiRecords, AMissingElementReadsAsAnEmptyOneNotAsTheDefault) {
  EXPECT_FALSE(DockData("<Dock/>").showCount);
  EXPECT_FALSE(DockData("<Dock><showCount>True</showCount></Dock>").showCount);
  EXPECT_EQ(DockData("<Dock><count> -12abc</count></Dock>").count, -12);
  EXPECT_EQ(PinData("<PinData/>").index, 0);
  EXPECT_EQ(PinData("").index, -1);

  const AlertData foreign("<Other><okText>o</okText><deep>" + kReceiver + "</deep></Other>");
  EXPECT_EQ(foreign.okText, "");
  EXPECT_EQ(foreign.actionReceiverClientInfo.id, "i");

  const AlertWithListData list(
      "<AlertWithList><messages><message><heading>1</heading><heading>2</heading></message>"
      "<message><iconType/></message></messages></AlertWithList>");
  ASSERT_EQ(list.messages.size(), 2);
  EXPECT_EQ(list.messages[0].heading, "1");
  EXPECT_EQ(list.messages[0].iconType, AlertWithListData::AlertTextIcon::None);
  EXPECT_EQ(list.messages[1].iconType, AlertWithListData::AlertTextIcon::Warning);
}

TEST(UiRecords, AHeaderBarWritesItsFieldsNotTheCopiesInItsData) {
  HeaderBarData bar("<Any><actionMessage>go</actionMessage><color>1</color><headerBarState>2</headerBarState></Any>");
  EXPECT_TRUE(bar.hasActionReceiver());
  EXPECT_EQ(bar.getData("color"), "1");
  EXPECT_FALSE(HeaderBarData().hasActionReceiver());
  bar.color = 5;
  bar.headerBarState = 7;

  const HeaderBarData again(bar.toXmlString());
  EXPECT_EQ(again.color, 5);
  EXPECT_EQ(again.getData("headerBarState"), "");
  EXPECT_EQ(again.getData("actionMessage"), "go");
  EXPECT_EQ(HeaderBarData("<HeaderBar><headerBarState>01</headerBarState></HeaderBar>").headerBarState, 0);
}

// `words` go by value; an empty one is a value without a word.
template <typename Enum>
void expectWords(Enum (*toValue)(const std::string&), std::string (*toWord)(Enum), std::vector<std::string> words,
                 int fallback) {
  words.emplace_back();
  for (int value = 0; value < std::ssize(words); ++value) {
    const int expected = words[value].empty() ? fallback : value;
    EXPECT_EQ(toWord(static_cast<Enum>(value)), words[expected]);
    EXPECT_EQ(toValue(words[value]), static_cast<Enum>(expected)) << words[value];
  }
}

TEST(UiRecords, EveryEnumerationHasItsWordsAndItsFallback) {
  using List = AlertWithListData;
  expectWords(AlertData::getAlertIconTypeFromString, AlertData::getStringOfAlertIconType, {"warn", "panel"}, 1);
  expectWords(AlertData::getScrimTypeFromString, AlertData::getStringOfScrimType,
              {"modal", "hide_modal", "hide_no_network", "no_network", "signin", "generic", "no_network_retryafter"},
              3);
  expectWords(List::getAlertTypeFromString, List::getStringOfAlertType,
              {"float", "modal", "modal_noTitle", "modal_noTitle_float"}, 1);
  expectWords(List::getIconTypeFromString, List::getStringOfIconType,
              {"AppsError", "FontsError", "FilesError", "", "App"}, 0);
  expectWords(List::getIconTextTypeFromString, List::getStringOfIconTextType, {"none", "warning"}, 1);
  expectWords(NotificationIconData::getIconTypeFromString, NotificationIconData::getStringOfIconType,
              {"sync", "syncerror", "badge", "syncpaused", "offline", "normal"}, 5);
  expectWords(PinData::getPinTypeFromString, PinData::getStringOfPinType, {"none", "error"}, 0);
  expectWords(StatusBarData::getImageTypeFromString, StatusBarData::getStringOfImageType, {"none", "spinner", "pause"},
              0);
  expectWords(StatusBarData::getActionTypeFromString, StatusBarData::getStringOfActionType,
              {"none", "pause", "resume", "text"}, 0);
  expectWords(TrayNotificationData::getIconTypeFromString, TrayNotificationData::getStringOfIconType,
              {"info", "warning", "error", "app"}, 0);
}

}  // namespace
}  // namespace miravel
