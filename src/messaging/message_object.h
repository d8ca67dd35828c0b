// A message inside the library: the owning form of the MessageStruct that crosses the host boundary. A plain value.
#pragma once

#include <string>

#include "miravel/host.h"

namespace miravel {

struct MessageObject {
  MessageObject() = default;
  // The record must be valid.
  explicit MessageObject(const MessageStruct& record);
  // Reads a "command" document. What it lacks keeps its default, and so does everything when it is not XML.
  explicit MessageObject(const std::string& commandXml);

  static bool IsValidMessageStruct(const MessageStruct* record);

  // The record points into this object: it is valid while the object lives and its texts stay as they are.
  void convertToMessageStruct(MessageStruct& record) const;
  // The "command" document; "<undefined/>" when it cannot be built.
  std::string ConvertToXMLString() const;

  // A copy with the ids and versions of source and target exchanged: the envelope for writing back to the sender.
  MessageObject addressedToSender() const;

  std::string targetType = "Invalid";
  std::string targetID;
  std::string targetVersion;
  std::string targetInstanceID;
  std::string sourceID;
  std::string sourceVersion;
  std::string sourceInstanceID;
  std::string requestID;
  std::string message;
  std::string xmlData;
  bool isAsync = false;
  bool enableLog = true;
  bool mainThread = false;
  bool isMsgExternal = false;
};

}  // namespace miravel
