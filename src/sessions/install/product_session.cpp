#include "sessions/install/product_session.h"

#include <utility>

#include "foundation/logging/shared_log.h"
#include "messaging/reply.h"
#include "os/paths.h"
#include "os/settings.h"
#include "os/text.h"
#include "platform/orv_os_utilities.h"
#include "sessions/install/actions.h"
#include "sessions/install/version_comparator.h"

namespace miravel {
namespace {

using FNXUtils::XMLElement;

constexpr const char* kVersionFile = "ORVVersion.xml";
constexpr const char* kListedFiles = "/vkmargs/Files/File";

}  // namespace

ProductSession::ProductSession(std::string key, SessionHost& host)
    : NativeSession(std::move(key), host), download_(*this), installation_(*this) {}

// Never destroyed: a host's thread may still send a command while the process exits.
const SessionCommands<ProductSession>::Table& ProductSession::commands() {
  static const auto& mProductionSessionFunctions = *new SessionCommands<ProductSession>::Table{
      {"shouldDownloadORV", {&ProductSession::shouldDownloadORV}},
      {"downloadListOfFilesInTempFolder", {&ProductSession::downloadListOfFilesInTempFolder}},
      {"resetNativeSession", {&ProductSession::resetNativeSession}},
      {"prepareNewDownload", {&ProductSession::prepareNewDownload}},
      {"startDownload", {&ProductSession::startDownload}},
      {"closeCurrentDownload", {&ProductSession::closeCurrentDownload}},
      {"pauseCurrentDownload", {&ProductSession::pauseCurrentDownload}},
      {"resumeCurrentDownload", {&ProductSession::resumeCurrentDownload}},
      {"performPostDownloadAction", {&ProductSession::performPostDownloadAction}},
      {"downloadCompleteFile", {&ProductSession::downloadCompleteFile}},
      {"downloadCompleteFileSync", {&ProductSession::downloadCompleteFileSync}},
      {"cancelCurrentDownload", {&ProductSession::cancelCurrentDownload}},
      {"acquireDeployementLock", {&ProductSession::acquireDeployementLock}},
      {"fetchMediaInformation", {&ProductSession::fetchMediaInformation}},
      {"startInstallation", {&ProductSession::startInstallation}},
      {"pauseCurrentInstallation", {&ProductSession::pauseCurrentInstallation}},
      {"resumeCurrentInstallation", {&ProductSession::resumeCurrentInstallation}},
      {"abortCurrentInstallation", {&ProductSession::abortCurrentInstallation}},
      {"releaseCurrentDeploymentLock", {&ProductSession::releaseCurrentDeploymentLock}},
  };
  return mProductionSessionFunctions;
}

bool ProductSession::PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) {
  return SessionCommands<ProductSession>::invokeOnCaller(commands(), word, *this, args, reply);
}

void ProductSession::onClosing() {
  installation_.onClosing();
  download_.onClosing();
}

void ProductSession::onCloseSession() {
  installation_.close();
  download_.closeCurrentDownload();
}

void ProductSession::resetSessionState() {
  download_.closeCurrentDownload();
  installation_.resetProgress();
}

ProcessMessageOutput ProductSession::resetNativeSession(const Arguments&) {
  resetSessionState();
  return reply::success();
}

ProcessMessageOutput ProductSession::releaseCurrentDeploymentLock(const Arguments&) {
  installation_.releaseDeploymentLock();
  return reply::success();
}

ProcessMessageOutput ProductSession::closeCurrentDownload(const Arguments&) {
  download_.closeCurrentDownload();
  return reply::success();
}

ProcessMessageOutput ProductSession::deleteCurrentDownload(const Arguments&) { return reply::success(); }

ProcessMessageOutput ProductSession::performPostDownloadAction(const Arguments& args) {
  const auto action = ActionFactory::create(&args, this, &logger());
  if (!action) return reply::error();
  const ProcessMessageOutput outcome = action->execute();
  return action->notifiesOfFailure() ? reply::success() : outcome;
}

ProcessMessageOutput ProductSession::shouldDownloadORV(const Arguments& args) {
  const auto givenUrl = args.text("/vkmargs/orvUrl");
  if (givenUrl) logger().info("Using the overridden orv check url %s", givenUrl->c_str());
  std::string error;
  if (!download_.downloadToTempFolder(args, givenUrl.value_or(os::settings::versionUrl()), kVersionFile, error)) {
    download_.sendError(error);
    return reply::fatalError();
  }

  const bool isCurrent = isLatestORVPresent();
  logger().info("%s", isCurrent ? "No need to update ORV" : "latest ORV is not present");
  sendAsyncMessageToUI("SelfUpdate", reply::successWith({{"selfUpdate", isCurrent ? "no" : "yes"}}), true);
  return isCurrent ? reply::success() : reply::error();
}

bool ProductSession::isLatestORVPresent() {
  std::string desktopFolder;
  if (!orvOSUtilities::utilGetKnbcTMFPath(desktopFolder)) {
    logger().fatal(kNativeCode, "Could not get KNBC Path for getting installed package detail");
    return false;
  }
  std::string installed;
  if (!ORVVersionComparator::obtainInstalledPackagesVersionKnbc(desktopFolder, installed, /*withManager=*/true)) {
    logger().fatal(kNativeCode, "Could not obtain installed packages version details");
    return false;
  }
  return !ORVVersionComparator().shouldKNBCBeDownloaded(installed, os::joinPath(tempFolder(), kVersionFile));
}

ProcessMessageOutput ProductSession::downloadListOfFilesInTempFolder(const Arguments& args) {
  const auto handler = args.text("/vkmargs/handlerName");
  if (!handler) {
    logger().fatal(kNativeCode, "No handler name specified while downloading a list of files. Internal Error");
    sendAsyncMessageToUI("GenericFatalError", reply::kFatalError, true);
    return reply::fatalError();
  }

  XMLElement files("Files");
  const size_t count = args.count(kListedFiles);
  for (size_t number = 1; number <= count && !isClosing(); ++number) {
    std::string error = reply::kFatalError;
    if (!downloadListedFile(args, number, files, error)) {
      download_.sendError(error);
      return reply::success();
    }
  }
  sendAsyncMessageToUI(*handler, XMLElement("output", {{"result", "success"}, files}).toXML(), true);
  return reply::success();
}

bool ProductSession::downloadListedFile(const Arguments& args, size_t number, XMLElement& files, std::string& error) {
  const std::string entry = std::string(kListedFiles) + "[" + std::to_string(number) + "]/";
  const auto context = args.text(entry + "context");
  const auto url = args.text(entry + "FileUrl");
  if (!context || !url) {
    logger().warn(kNativeCode, "Failed to get the %s from xml", context ? "file url" : "context");
    return false;
  }
  const std::string name = os::newUuid() + ".xml";
  if (!download_.downloadToTempFolder(args, *url, name, error)) return false;
  files.add(XMLElement(
      "File",
      {{"context", *context}, {"localFilePath", os::joinPath(tempFolder(), name)}, {"localTempPath", tempFolder()}}));
  return true;
}

}  // namespace miravel
