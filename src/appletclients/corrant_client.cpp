#include "appletclients/corrant_client.h"

#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_element.h"
#include "foundation/xml/xml_parser.h"
#include "messaging/process_message_manager.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;
using FNXUtils::XMLParser;

constexpr const char* kHelperID = "Corrant_CoreExt";
constexpr const char* kHelperVersion = "1.0";

XMLElement action(const char* type) { return XMLElement("action").add("actionType", type); }

std::string processPayload(const char* actionType, const std::string& name, const std::string& path) {
  XMLElement process = XMLElement("procesInfo").add("name", name);
  if (!path.empty()) process.add("path", path);
  return XMLElement("message").add(action(actionType)).add(process).toXML();
}

std::string lowerCaseText(const XMLParser& reply, const char* path) {
  return StringUtils::ToLower(reply.text(path).value_or(""));
}

bool reportsSuccess(const XMLParser& reply) { return lowerCaseText(reply, "//output/result") == "success"; }

}  // namespace

CorrantClient::Launch CorrantClient::launchOutcome(const std::string& reply) {
  const XMLParser document(reply);
  if (!document.isInitialized()) return Launch::NotXml;
  return document.text("/output/result").value_or("success") == "success" ? Launch::Started : Launch::Refused;
}

std::string CorrantClient::request(const std::string& word, const std::string& payload) const {
  return manager_->sendSyncMessageToApplet(kHelperID, kHelperVersion, word, payload);
}

std::string CorrantClient::CreateElevatedProcess(const std::string& execPath, const std::vector<std::string>& cmdArgs,
                                                 bool waitForFinish) const {
  XMLElement list("cmdArgs");
  for (const std::string& argument : cmdArgs) list.add("cmdArg", argument);
  XMLElement actionArgs("actionArgs");
  actionArgs.add("execPath", execPath).add(list).add("waitForFinish", waitForFinish ? "True" : "False");
  return request("ElevatedTaskRequest", XMLElement("message").add(action("createProcess").add(actionArgs)).toXML());
}

std::string CorrantClient::launchNimbrelCloudHelper() const { return request("LaunchNimbrelCloudHelper", ""); }

std::string CorrantClient::isNimbrelCloudHelperRunning() const { return request("IsNimbrelCloudHelperRunning", ""); }

bool CorrantClient::quitSignalToProcess(const std::string& name, const std::string& path) const {
  request("QuitSignalToProcessRequest", processPayload("quitAllProcessInstances", name, path));
  return true;
}

bool CorrantClient::forceKillSignalToProcess(const std::string& name, const std::string& path) const {
  request("ForceKillSignalToProcessRequest", processPayload("killAllProcessInstances", name, path));
  return true;
}

int CorrantClient::getProcessInstancesCount(const std::string& name, const std::string& path) const {
  const XMLParser reply(
      request("GetProcessInstancesCountRequest", processPayload("getProcessInstancesCount", name, path)));
  if (!reportsSuccess(reply)) return 0;
  return StringUtils::NativeStringToInt(reply.text("//output/processRunningCount").value_or(""));
}

CorrantClient::ListResult CorrantClient::getRunningProcesses(
    std::vector<FNXUtils::ProcessUtils::ProcessInfo>& processes, std::string& reply) const {
  reply = request("GetRunningProcessesRequest", XMLElement("message").add(action("getRunningProcesses")).toXML());
  const XMLParser document(reply);
  if (!reportsSuccess(document)) {
    const std::string errorType = lowerCaseText(document, "//output/errorType");
    if (errorType == StringUtils::ToLower("AdminPrivilegeFailed")) return kNoAdminRights;
    if (errorType == StringUtils::ToLower("ORVCorrupt")) return kManagerDamaged;
    return kListFailed;
  }
  for (FNXUtils::XMLNode* node : document.nodes("//output/runningProcesses/runningProcess")) {
    auto fields = document.getMapFromNode(node);
    processes.push_back({.processID = StringUtils::NativeStringToInt(fields["processID"]),
                         .executableName = fields["executableName"],
                         .friendlyName = fields["friendlyName"],
                         .processPath = fields["processPath"]});
  }
  return kListed;
}

}  // namespace miravel
