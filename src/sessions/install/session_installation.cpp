#include "sessions/install/session_installation.h"

#include "foundation/logging/shared_log.h"
#include "foundation/xml/xml_parser.h"
#include "messaging/reply.h"
#include "os/paths.h"
#include "os/text.h"
#include "platform/orv_os_utilities.h"
#include "sessions/install/actions.h"

namespace miravel {
namespace {

// From the application manager's folder.
constexpr const char* kEngineProgram = "/Ostrel/Setup.app/Contents/MacOS/Setup";
constexpr const char* kManagerCorrupt = "<output><result>error</result><errorType>ORVCorrupt</errorType></output>";

IPCThread::Mode modeOf(const Arguments& args) {
  return args.is("/vkmargs/mode", "Uninstall") ? IPCThread::Mode::Uninstall : IPCThread::Mode::Install;
}

}  // namespace

class SessionInstallation::Claim {
 public:
  explicit Claim(SessionInstallation& owner) : owner_(owner) {
    const std::lock_guard lock(owner_.mutex_);
    held_ = !owner_.claimed_ && !(owner_.run_ && owner_.run_->ownsChannel());
    if (held_) owner_.claimed_ = true;
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() {
    if (!held_) return;
    const std::lock_guard lock(owner_.mutex_);
    owner_.claimed_ = false;
  }

  bool isHeld() const { return held_; }

 private:
  SessionInstallation& owner_;
  bool held_;
};

ProcessMessageOutput SessionInstallation::fetchMediaInformation(const Arguments& args) {
  session_.logger().debug("Going to parse the media");
  resetInstallationData();
  const auto found =
      findPayloadsLocation(args.text("/vkmargs/mediaPath").value_or(""), &session_.logger(), kNativeCode);
  if (!found) {
    session_.releaseDeploymentLock();
    return reply::fatalError();
  }
  session_.logger().debug("media parsing complete");
  return reply::successWith({{"mediaPayloadPath", *found}});
}

ProcessMessageOutput SessionInstallation::startInstallation(const Arguments& args) {
  session_.logger().info(" launchDE for session = %s", session_.key().c_str());
  std::string deploymentFile;
  const auto run = std::make_shared<IPCThread>(session_, modeOf(args));
  switch (prepareRun(run, args, deploymentFile)) {
    case Preparation::Done:
      return launchEngine(*run, deploymentFile, args);
    case Preparation::Busy:
      session_.logger().warn(kNativeCode, "IPC is still going on. Need to close that first");
      break;
    case Preparation::NotAllowed:
      reportError(reply::kFatalError);
      break;
    case Preparation::NoChannel:
      return reportSilentEngine();
    case Preparation::NoThread:
      session_.logger().error(kNativeCode, "Failed to initialize the IPC channel");
      reportError(kManagerCorrupt);
      break;
  }
  return reply::fatalError();
}

// Failures are reported only once the claim is gone, so that the host can try again from inside the notification.
SessionInstallation::Preparation SessionInstallation::prepareRun(const std::shared_ptr<IPCThread>& run,
                                                                 const Arguments& args, std::string& deploymentFile) {
  const Claim claim(*this);
  if (!claim.isHeld()) return Preparation::Busy;
  closeIPCThread();

  Preparation result = Preparation::NotAllowed;
  if (makeDeploymentXmlinTemp(args.markup("/vkmargs/deploymentXml/Deployment").value_or(""), deploymentFile)) {
    if (!session_.holdsDeploymentLock()) session_.acquireDeployementLock(args);
    result = beginRun(run);
  }
  if (result != Preparation::Done) session_.releaseDeploymentLock();
  return result;
}

// Under the mutex, so that a close either finds the run or keeps it from beginning.
SessionInstallation::Preparation SessionInstallation::beginRun(const std::shared_ptr<IPCThread>& run) {
  const std::lock_guard lock(mutex_);
  if (session_.isClosing() || !session_.holdsDeploymentLock()) return Preparation::NotAllowed;
  if (!run->openChannel()) return Preparation::NoChannel;
  if (!run->createIPCWithDEAndHandlePackets()) return Preparation::NoThread;
  run_ = run;
  return Preparation::Done;
}

ProcessMessageOutput SessionInstallation::launchEngine(IPCThread& run, const std::string& deploymentFile,
                                                       const Arguments& args) {
  std::vector<std::string> arguments;
  getDEArgumentsFromXml(args, arguments);
  const std::string answer = launchDEInElevatedMode(deploymentFile, std::move(arguments));

  const auto launch = CorrantClient::launchOutcome(answer);
  if (launch == CorrantClient::Launch::Started) {
    run.engineLaunched();
    if (run.hasIPCWithDESetup()) return reply::success();
    run.closeIPCThread();
    return reportSilentEngine();
  }

  run.closeIPCThread();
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
  if (const auto run = currentRun()) run->sendIPCPackets(PACKET_PAUSE);
  return reply::bareSuccess();
}

ProcessMessageOutput SessionInstallation::resumeCurrentInstallation() {
  if (const auto run = currentRun(); run && run->isEngineReady()) {
    session_.logger().debug("Going to resume the installation for current session - %s", session_.key().c_str());
    run->sendIPCPackets(PACKET_RESUME);
  }
  return reply::success();
}

ProcessMessageOutput SessionInstallation::abortCurrentInstallation() {
  if (const auto run = currentRun(); run && run->isEngineReady()) run->conversation().abort();
  return reply::success();
}

void SessionInstallation::resetProgress() {
  if (const auto run = currentRun()) run->conversation().resetProgress();
}

void SessionInstallation::onClosing() {
  if (const auto run = currentRun()) run->wake();
}

void SessionInstallation::closeIPCThread() {
  if (const auto run = currentRun()) run->closeIPCThread();
}

void SessionInstallation::resetInstallationData() {
  closeIPCThread();
  session_.giveUpDeploymentTurn();
}

std::shared_ptr<IPCThread> SessionInstallation::currentRun() const {
  const std::lock_guard lock(mutex_);
  return run_;
}

}  // namespace miravel
