#include "sessions/install/actions.h"

#include "foundation/logging/shared_log.h"
#include "foundation/xml/xml_element.h"
#include "messaging/reply.h"
#include "platform/disk_images.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/programs.h"

namespace miravel {
namespace {

constexpr long kMountFailed = 2;

constexpr const char* kWorkflowCode = "LaunchDeploymentWorkflowAction";
// From the host application's folder.
constexpr const char* kManagerProgram = "/../core/Yarvo Application Manager.app/Contents/MacOS/Quessa";

std::unique_ptr<VKMActionBase> actionNamed(const std::string& name) {
  if (name == "launchDeploymentWorkflow") return std::make_unique<LaunchDeploymentWorkflowAction>();
  if (name == "dmgMount") return std::make_unique<DmgMountAction>();
  return nullptr;
}

}  // namespace

std::optional<std::string> findPayloadsLocation(const std::string& mediaPath, fnx::Logger* logger, const char* code) {
  std::string found;
  if (findRelativeFolderLocation(mediaPath, "payloads", found)) return found;
  if (logger) {
    logger->error(code, "There is no payloads folder at the location %s. The media is corrupted.", mediaPath.c_str());
  }
  return std::nullopt;
}

bool VKMActionBase::initialize(const Arguments* args, NativeSession* session, fnx::Logger* logger) {
  if (!args || !session) return false;
  args_ = args;
  session_ = session;
  logger_ = logger;
  return true;
}

std::string VKMActionBase::argument(const std::string& name) const {
  return args_->text("/vkmargs/" + name).value_or("");
}

ProcessMessageOutput DmgMountAction::execute() {
  if (!mount()) {
    sendMountFailureNotification(kMountFailed, "", nullptr);
    return reply::error();
  }
  sendDmgMountSuccessNotification();
  return reply::success();
}

bool DmgMountAction::mount() {
  const std::string image = argument("filePath");
  const std::string mountPoint = argument("outputPath");
  if (image.empty() || mountPoint.empty()) return false;
  utilUnmountDmgAtPath(mountPoint);
  bool mountedByThisCall = false;
  return utilMountDmgAtPath(image, mountPoint, mountPath_, /*browsable=*/false, mountedByThisCall);
}

void DmgMountAction::sendDmgMountSuccessNotification() {
  const FNXUtils::XMLElement output(
      "output", {{"isComplete", true}, {"SessionKey", session_->key()}, {"extractedPath", mountPath_}});
  const std::string xml = output.toXML();
  if (logger_) logger_->debug("The extraction output xml is %s", xml.c_str());
  session_->sendAsyncMessageToUI("ExtractionProgress", xml, false);
}

void DmgMountAction::sendMountFailureNotification(long errorCode, const std::string& errorType,
                                                  const std::map<std::string, std::string>* extra) {
  std::map<std::string, std::string> fields;
  if (extra) fields = *extra;
  fields["errorType"] = errorType.empty() ? "UnknownError" : errorType;
  fields["SessionKey"] = session_->key();
  fields["errorCode"] = std::to_string(errorCode);
  fields["description"] = "Extraction process failed";
  std::string xml;
  createOutputXml(xml, fields, reply::kError);
  session_->sendAsyncMessageToUI("ExtractionError", xml, false);
}

ProcessMessageOutput LaunchDeploymentWorkflowAction::execute() {
  const auto media = findPayloadsLocation(argument("mediaPath"), logger_, kWorkflowCode);
  if (!media) return reply::error();

  std::string hostFolder;
  utilGetSelfPath(hostFolder);
  const std::string program = hostFolder + kManagerProgram;
  const std::vector<std::string> arguments = {program, "--appletID=HRQ_UI", "--appletVersion=2.0", "--selfDelete=false",
                                              "--media=" + *media};
  if (utilCreateProcess(program, arguments, /*bringToFront=*/true, nullptr)) return reply::success();
  if (logger_) logger_->error(kWorkflowCode, "deployment launch failed");
  return reply::error();
}

std::unique_ptr<VKMActionBase> ActionFactory::create(const Arguments* args, NativeSession* session,
                                                     fnx::Logger* logger) {
  const auto name = args ? args->text("/vkmargs/actionType") : std::nullopt;
  if (!name) return nullptr;
  auto action = actionNamed(*name);
  if (!action) {
    if (logger) logger->warn(kNativeCode, "The action name %s does not correspond to any action type", name->c_str());
    return nullptr;
  }
  if (!action->initialize(args, session, logger)) {
    if (logger) logger->warn(kNativeCode, "The action initialization failed");
    return nullptr;
  }
  return action;
}

}  // namespace miravel
