/*
 * Takes a MessageObject through its two other forms, the command document in XML and the
 * MessageStruct record, and back again. sample() supplies filled fields for the round trips, which
 * are compared by their XML because that shows the fields all at once. The remaining tests cover
 * input that is broken, inexact or from an older record.
 */
#include "messaging/message_object.h"

#include <gmock/gmock.h>

#include "support/test_host.h"

namespace miravel {
namespace {

using test::Document;
using testing::ElementsAre;

MessageObject sample() {
  MessageObject message;
  message.targetType = "Applet";
  message.targetID = "to";
  message.targetVersion = "1";
  message.targetInstanceID = "to-1";
  message.sourceID = "from";
  message.sourceVersion = "2";
  message.sourceInstanceID = "from-1";
  // The ampersand has to be escaped in the document and restored on reading, or the round trip
  // fails.
  message.requestID = "a&b";
  message.message = "hello";
  message.xmlData = "<vkmargs><n>7</n></vkmargs>";
  message.isAsync = true;
  message.enableLog = false;
  message.mainThread = true;
  message.isMsgExternal = true;
  return message;
}

TEST(MessageObject, WritesTheCommandDocumentInOrderWithItsPayloadAsXml) {
  const Document command{sample().ConvertToXMLString()};
  EXPECT_THAT(command.leaves(), ElementsAre("requestID=a&b", "targetType=Applet", "targetID=to", "targetVersion=1",
                                            "targetInstanceID=to-1", "sourceID=from", "sourceVersion=2",
                                            "sourceInstanceID=from-1", "message=hello", "isAsync=true",
                                            "enableLog=false", "mainThread=true", "isMsgExternal=true", "n=7"));
  EXPECT_EQ(command.text("/command/xmlData/vkmargs/n"), "7");
}

TEST(MessageObject, SurvivesBothRoundTrips) {
  MessageObject original = sample();
  MessageStruct record;
  original.convertToMessageStruct(record);
  EXPECT_EQ(MessageObject(record).ConvertToXMLString(), original.ConvertToXMLString());

  const MessageObject readBack(original.ConvertToXMLString());
  EXPECT_EQ(readBack.xmlData, original.xmlData);
  original.isMsgExternal = false;  // The one field that is not read.
  EXPECT_EQ(readBack.ConvertToXMLString(), original.ConvertToXMLString());
}

TEST(MessageObject, CarriesAPayloadThatIsNotXmlAsText) {
  MessageObject message;
  message.xmlData = "1 < 2";
  const std::string command = message.ConvertToXMLString();
  EXPECT_EQ(Document{command}.text("/command/xmlData"), "1 < 2");
  // The payload is read back as markup, not as decoded text, so the escape that writing added
  // stays in it.
  EXPECT_EQ(MessageObject(command).xmlData, "1 &lt; 2");
}

TEST(MessageObject, KeepsItsDefaultsUnlessTheDocumentIsExact) {
  // The third document is well formed, but "True" and "FALSE" are not the exact lower-case words,
  // so isAsync stays false and enableLog stays true.
  for (const char* xml : {"", "<command", "<command><isAsync>True</isAsync><enableLog>FALSE</enableLog></command>"}) {
    const MessageObject message{std::string(xml)};
    EXPECT_EQ(message.targetType, "Invalid") << xml;
    EXPECT_FALSE(message.isAsync) << xml;
    EXPECT_TRUE(message.enableLog) << xml;
  }
}

TEST(MessageObject, ReadsTheFieldsAfterMainThreadOnlyFromARecordThatHasThem) {
  const MessageObject message = sample();
  MessageStruct record;
  // 0x80000000 has only its top bit set: huge as an unsigned number, negative as a signed one of
  // 32 bits. It must be treated like version 1, with the later fields left unread.
  for (const uint32_t version : {1U, 0x80000000U}) {
    message.convertToMessageStruct(record);
    record.version = version;
    EXPECT_EQ(MessageObject(record).requestID, "");
    EXPECT_FALSE(MessageObject(record).isMsgExternal);
  }
  message.convertToMessageStruct(record);
  // A null text in a record that has the field is valid and reads as empty. Building a std::string
  // straight from the null pointer would be undefined.
  record.requestID = nullptr;
  ASSERT_TRUE(MessageObject::IsValidMessageStruct(&record));
  EXPECT_EQ(MessageObject(record).requestID, "");
}

}  // namespace
}  // namespace miravel
