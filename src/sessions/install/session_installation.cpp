#include "sessions/install/session_installation.h"

#include "foundation/logging/shared_log.h"
#include "foundation/xml/xml_parser.h"
#include "messaging/reply.h"
#include "os/paths.h"
#include "os/text.h"
#include "platform/orv_os_utilities.h"
#include "sessions/install/actions.h"
#include "sessions/install/installation_run.h"

namespace miravel {
namespace {

// From the application manager's folder.
constexpr const char* kEngineProgram = "/Ostrel/Setup.app/Contents/MacOS/Setup";
constexpr const char* kManagerCorrupt = "<output><result>error</result><errorType>ORVCorrupt</errorType></output>";

}  // namespace

ProcessMessageOutput SessionInstallation::fetchMediaInformation(const Arguments& args) {
  session_.logger().debug("Going to parse the media");
  resetInstallationData();
  const auto found =
      findPayloadsLocation(args.text("/vkmargs/mediaPath").value_or(""), &session_.logger(), kNativeCode);
  if (!found) {
    releaseDeploymentLock();
    return reply::fatalError();
  }
  session_.logger().debug("media parsing complete");
  return reply::successWith({{"mediaPayloadPath", *found}});
}

// Failures are reported only once the run is over, so that the host can try again from inside the notification.
ProcessMessageOutput SessionInstallation::startInstallation(const Arguments& args) {
  session_.logger().info(" launchDE for session = %s", session_.key().c_str());
  std::shared_ptr<Run> run;
  switch (beginRun(args.is("/vkmargs/mode", "Uninstall"), run)) {
    case Beginning::Begun:
      break;
    case Beginning::Refused:
      session_.logger().warn(kNativeCode, "IPC is still going on. Need to close that first");
      return reply::fatalError();
    case Beginning::Ended:
      reportError(reply::kFatalError);
      return reply::fatalError();
  }

  std::string deploymentFile;
  const bool written =
      makeDeploymentXmlinTemp(args.markup("/vkmargs/deploymentXml/Deployment").value_or(""), deploymentFile);
  if (endsInPreparation(*run, written)) {
    reportError(reply::kFatalError);
    return reply::fatalError();
  }
  if (!session_.holdsDeploymentLock()) session_.acquireDeploymentLockUnless(run->endsWait.get_token());

  switch (openChannel(run)) {
    case Opening::Done:
      return launchEngine(*run, deploymentFile, args);
    case Opening::NotAllowed:
    case Opening::Ended:
      reportError(reply::kFatalError);
      break;
    case Opening::NoChannel:
      return reportSilentEngine();
    case Opening::NoThread:
      session_.logger().error(kNativeCode, "Failed to initialize the IPC channel");
      reportError(kManagerCorrupt);
      break;
  }
  return reply::fatalError();
}

ProcessMessageOutput SessionInstallation::launchEngine(Run& run, const std::string& deploymentFile,
                                                       const Arguments& args) {
  std::vector<std::string> arguments;
  getDEArgumentsFromXml(args, arguments);
  // Another command has let the lock go or ended the run since the channel opened, or the session closes.
  if (!beginLaunch(run)) {
    end(run);
    reportError(reply::kFatalError);
    return reply::fatalError();
  }

  const std::string answer = launchDEInElevatedMode(deploymentFile, std::move(arguments));
  const auto launch = CorrantClient::launchOutcome(answer);
  if (launch == CorrantClient::Launch::Started) {
    return endLaunch(run, true) && awaitAnswer(run) ? reply::success() : reportSilentEngine();
  }

  endLaunch(run, false);
  if (launch == CorrantClient::Launch::Refused) {
    reportError(answer);
  } else {
    sharedLog().warn(kNativeCode, "Failed to init XMLParser while launching DE with xml : %s", answer.c_str());
  }
  return reply::fatalError();
}

bool SessionInstallation::makeDeploymentXmlinTemp(const std::string& xml, std::string& path) const {
  FNXUtils::XMLParser document(&session_.logger());
  path = os::joinPath(session_.tempFolder(), os::newUuid());
  return document.initWithXMLString(xml) && document.writeXMLToFilePathInUTF8(path);
}

void SessionInstallation::getDEArgumentsFromXml(const Arguments& args, std::vector<std::string>& out) {
  if (const auto version = args.text("/vkmargs/DEVersion")) out.push_back("--DEVersion=" + *version);
  for (std::string& argument : args.texts("/vkmargs/deployArgs/arg")) out.push_back(std::move(argument));
}

std::string SessionInstallation::launchDEInElevatedMode(const std::string& deploymentFile,
                                                        std::vector<std::string> args) const {
  std::string managerFolder;
  orvOSUtilities::utilGetOrvTMFPath(managerFolder);
  args.insert(args.begin(), {"--deploymentFile=" + deploymentFile, "--userZEBPath=\"\""});
  return session_.host().corrantClient().CreateElevatedProcess(managerFolder + kEngineProgram, args, false);
}

// The command has done its part, so the failure travels in the notification alone.
ProcessMessageOutput SessionInstallation::reportSilentEngine() {
  session_.logger().error(kNativeCode, "IPC is yet not setup with DE after launching. It means some error has come.");
  reportError(kManagerCorrupt);
  return reply::success();
}

void SessionInstallation::reportError(const std::string& xml) {
  session_.sendAsyncMessageToUI("InstallError", xml, true);
}

ProcessMessageOutput SessionInstallation::pauseCurrentInstallation() {
  if (const auto run = addressed()) send(*run, PACKET_PAUSE);
  return reply::bareSuccess();
}

// Before the engine has answered, the resume waits behind a pause that was sent before it, in the pipe or in the run.
ProcessMessageOutput SessionInstallation::resumeCurrentInstallation() {
  if (const auto run = addressed()) {
    session_.logger().debug("Going to resume the installation for current session - %s", session_.key().c_str());
    send(*run, PACKET_RESUME);
  }
  return reply::success();
}

// An engine that has not answered yet reads the abort first: it waits in the pipe, or in the run until the pipes open.
ProcessMessageOutput SessionInstallation::abortCurrentInstallation() {
  if (const auto run = addressed()) run->conversation.abort();
  return reply::success();
}

void SessionInstallation::resetInstallationData() {
  if (const auto run = latest()) end(*run);
  session_.giveUpDeploymentTurn();
}

}  // namespace miravel
