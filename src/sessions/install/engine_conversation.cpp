#include "sessions/install/engine_conversation.h"

#include <cstring>
#include <string_view>

#include "foundation/logging/shared_log.h"
#include "foundation/xml/xml_element.h"
#include "sessions/install/decimal.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;

constexpr int kMostEmptyRecords = 30;
constexpr uint32_t kStatusesPerNotification = 3;
constexpr int kPercentDecimals = 3;
constexpr int16_t kExitConflictingProcesses = 19;

struct RequestText {
  PACKET_ID id;
  std::string_view text;
};

constexpr RequestText kRequestTexts[] = {
    {PACKET_INVALID, "Invalid message to Deployment Engine\n"},
    {PACKET_ACK, "Acknowledgment to Deployment Engine\n"},
    {PACKET_INSTALL, "Request to Install to Deployment Engine\n"},
    {PACKET_PAUSE, "Request to pause to Deployment Engine\n"},
    {PACKET_RESUME, "Request to resume to Deployment Engine\n"},
    {PACKET_ABORT, "Request to abort to Deployment Engine\n"},
};

std::string_view requestText(PACKET_ID id) {
  for (const RequestText& request : kRequestTexts) {
    if (request.id == id) return request.text;
  }
  return "default message to Deployment Engine\n";
}

std::string textOf(const Packet& record) { return {record.text, strnlen(record.text, sizeof record.text)}; }

}  // namespace

Packet EngineConversation::request(PACKET_ID id) {
  Packet record{};
  record.id = id;
  requestText(id).copy(record.text, sizeof record.text);
  return record;
}

EngineConversation::Outcome EngineConversation::handleIPCPackets(const Packet& record) {
  if (record.id == PACKET_INVALID) return countEmptyRecord();
  emptyRecords_ = 0;
  switch (record.id) {
    case PACKET_STATUS:
      handleStatus(record);
      break;
    case PACKET_ERROR:
      parseAndSendErrorData(record);
      break;
    case PACKET_ERROR_CODES:
      parseAndSendErrorCodesData(record);
      break;
    case PACKET_DONE:
      listener_.engineIsReady();
      return Outcome::Done;
    default:
      sharedLog().info("Unhandled DE message:mid (%d)\n", static_cast<int>(record.id));
  }
  return Outcome::GoesOn;
}

EngineConversation::Outcome EngineConversation::countEmptyRecord() {
  if (emptyRecords_ == kMostEmptyRecords) {
    sharedLog().info("Received Maximum invalid packets ,Quit...\n");
    return Outcome::EngineLost;
  }
  sharedLog().info("Received invalid packet - %d", ++emptyRecords_);
  return Outcome::GoesOn;
}

void EngineConversation::handleStatus(const Packet& record) {
  listener_.engineIsReady();
  if (parseProgressData(record)) {
    sendInstallProgressNotificationToUI();
  } else {
    parseAndSendErrorData(record);
    abort();
  }
}

bool EngineConversation::parseProgressData(const Packet& record) {
  if (record.subKind == PACKET_STATUS_PROGRESS) percent_ = static_cast<float>(record.progress);
  return record.subKind != PACKET_STATUS_ERROR;
}

void EngineConversation::abort() {
  log_.debug("Going to cancel the installation for current session - %s", sessionKey_.c_str());
  listener_.sendIPCPackets(PACKET_ABORT);
  log_.debug("abort pkt sent for the installation for current session - %s", sessionKey_.c_str());
}

void EngineConversation::resetProgress() {
  percent_ = 0;
  statusesSinceNotification_ = 0;
}

void EngineConversation::sendInstallProgressNotificationToUI() {
  if (++statusesSinceNotification_ < kStatusesPerNotification) return;
  statusesSinceNotification_ = 0;
  const XMLElement output("output",
                          {{"installationPercent", decimal(percent_, kPercentDecimals)}, {"SessionKey", sessionKey_}});
  listener_.notifyHost("InstallProgress", output.toXML());
}

void EngineConversation::parseAndSendErrorData(const Packet& record) {
  const auto exitCode = static_cast<int16_t>(record.aux16);
  XMLElement output("output", {{"exitCode", exitCode}, {"errorType", "DECode"}, {"SessionKey", sessionKey_}});
  if (exitCode == kExitConflictingProcesses) {
    const std::string processes = textOf(record);
    sharedLog().trace("exitConflictingProcessesRunning rcvPacket.m_data.msgBuffer :%s\n", processes.c_str());
    output.add("conflicting_process", processes);
  }
  listener_.notifyHost("InstallError", output.toXML());
}

void EngineConversation::parseAndSendErrorCodesData(const Packet& record) {
  const XMLElement output(
      "output", {{"errorType", "DESubCodes"}, {"SessionKey", sessionKey_}, {"error_sub_codes", textOf(record)}});
  listener_.notifyHost("InstallError", output.toXML());
}

void EngineConversation::parseAndSendDonePacketFromDE(const Packet& record, const std::string& exitCode) {
  const std::string code = exitCode.empty() ? textOf(record) : exitCode;
  log_.info("done packet received from the DE with exit code - %s", code.c_str());
  const XMLElement output(
      "output", {{"SessionKey", sessionKey_}, {"errorType", "DECode"}, {"exitCode", code}, {"isComplete", true}});
  listener_.notifyHost("InstallProgress", output.toXML());
}

}  // namespace miravel
