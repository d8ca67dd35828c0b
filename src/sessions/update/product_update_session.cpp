#include "sessions/update/product_update_session.h"

#include <algorithm>
#include <atomic>

#include "foundation/logging/shared_log.h"
#include "messaging/reply.h"
#include "platform/notifiers.h"
#include "sessions/update/notifications.h"

namespace miravel {
namespace {

constexpr int kDownloadFlag = 0;
constexpr int kZeroTerminated = 0;
constexpr int kLaunched = 0;
constexpr int kNotLaunched = 1;

// The launch callback is given no context, and the library may call it after its session has closed.
std::atomic<SessionHost*> launchingHost = nullptr;

ProcessMessageOutput successIf(bool succeeded) { return succeeded ? reply::success() : reply::error(); }

std::string errorDocument(E_QJErrorCode err, const ErrorInfoStruct& info, reply::Fields fields = {}) {
  fields.emplace_back("errorCode", std::to_string(err));
  fields.emplace_back("errorType", info.errorType);
  return reply::errorWith(fields);
}

}  // namespace

ProductUpdateSession::ProductUpdateSession(std::string key, SessionHost& host)
    : NativeSession(std::move(key), host), bridge_(closing()) {}

bool ProductUpdateSession::onInitSession() {
  bridge_.setCallback(QJHCallbackThunk, std::static_pointer_cast<ProductUpdateSession>(shared_from_this()));
  return true;
}

void ProductUpdateSession::onCloseSession() { bridge_.close(); }

bool ProductUpdateSession::PerformOperation(const std::string& word, const Arguments& args,
                                            ProcessMessageOutput& reply) {
  // Never destroyed: a host thread may send a command while the process exits.
  static const auto& mProductionUpdateSessionFunctions = *new Commands::Table{
      {"checkForUpdates", {&ProductUpdateSession::QJCheckForUpdates}},
      {"downloadUpdates", {&ProductUpdateSession::QJDownloadUpdates}},
      {"installUpdates", {&ProductUpdateSession::QJInstallUpdates}},
      {"userAction", {&ProductUpdateSession::QJUserAction}},
      {"getPreferences", {&ProductUpdateSession::QJGetPreferences}},
      {"addNBMUpdatePreferences", {&ProductUpdateSession::QJAddNBMPreference}},
      {"QJUpdatesViewedNotify", {&ProductUpdateSession::QJUpdatesViewedNotify}},
      {"acquireDeployementLock", {&ProductUpdateSession::acquireDeployementLock}},
      {"releaseCurrentDeploymentLock", {&ProductUpdateSession::releaseCurrentDeploymentLock}},
      {"setConflictingProcessData", {&ProductUpdateSession::QJSetUpdateInstallConflictInfo}},
  };
  return Commands::invokeOnCaller(mProductionUpdateSessionFunctions, word, *this, args, reply);
}

ProcessMessageOutput ProductUpdateSession::QJCheckForUpdates(const Arguments& args) {
  const bool skip = args.is("//vkmargs/skipCFU", "true");
  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  if (bridge_.QJSetProxyInfo(err, info) && bridge_.QJCheckForUpdates(err, info, skip)) return reply::successWith({});

  std::string document = errorDocument(err, info);
  notify(info.errorType == kORVCorrupt ? kGenericFatalError : kCheckErrorNotification, document);
  return document;
}

ProcessMessageOutput ProductUpdateSession::QJDownloadUpdates(const Arguments& args) {
  const auto ids = refIds(args, "//vkmargs/updates/refid");
  if (!ids) return reply::error();

  launchingHost = &host();
  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  if (bridge_.QJSetProxyInfo(err, info) &&
      bridge_.QJDownloadUpdatesGivenORVlauncher(*ids, err, info, LaunchProcessCallbackForQJ, kDownloadFlag)) {
    return reply::successWith({});
  }

  const std::string code = std::to_string(err);
  std::string document = errorDocument(err, info, {{"qvrErrorType", code}, {"qvrErrorCode", code}});
  if (info.errorType == kAlreadyApplied) {
    QJHCallbackFn(QJHCallback_DownloadDone);
  } else {
    notify(kDownloadErrorNotification, document);
  }
  return document;
}

ProcessMessageOutput ProductUpdateSession::QJInstallUpdates(const Arguments& args) {
  const auto ids = refIds(args, "//vkmargs/updates/refid");
  if (!ids) return reply::error();

  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  if (bridge_.QJInstallUpdates(*ids, err, info)) return reply::successWith({});

  std::string document = errorDocument(err, info);
  if (info.errorType == kAlreadyApplied) {
    QJHCallbackFn(QJHCallback_InstallDone);
  } else {
    notify(kInstallErrorNotification, document);
  }
  return document;
}

ProcessMessageOutput ProductUpdateSession::QJUserAction(const Arguments& args) {
  const auto action = args.text("//vkmargs/userAction");
  if (!action) {
    logger().error(kNativeCode, "Failed to get userAction");
    return reply::error();
  }
  if (action == "pause") return successIf(bridge_.QJUserAction(kUIInput_Pause) == kQJErr_None);
  if (action == "continue") return successIf(bridge_.QJUserAction(kUIInput_Continue) == kQJErr_None);
  if (action != "cancel") return reply::error();

  const E_QJErrorCode err = bridge_.QJUserAction(kUIInput_Cancel);
  notify("cancelComplete", reply::kSuccess);
  return successIf(err == kQJErr_None);
}

ProcessMessageOutput ProductUpdateSession::QJGetPreferences(const Arguments&) {
  std::string preferences;
  E_QJErrorCode err = kQJErr_None;
  ErrorInfoStruct info;
  std::string document = bridge_.QJGetPreferences(preferences, err, info)
                             ? reply::successWith({{"preferenceData", preferences}})
                             : errorDocument(err, info);
  notify("onGetPreferencesComplete", document);
  return document;
}

ProcessMessageOutput ProductUpdateSession::QJAddNBMPreference(const Arguments& args) {
  const auto channels = args.markup("//vkmargs/preferenceXml/NBMChannels");
  if (!channels) {
    logger().error(kNativeCode, "Failed to get preferenceXml from XMLNode");
    return reply::error();
  }
  E_QJErrorCode err = kQJErr_Failed;
  ErrorInfoStruct info;
  return successIf(bridge_.QJAddToPreferences(*channels, kZeroTerminated, err, info));
}

ProcessMessageOutput ProductUpdateSession::QJUpdatesViewedNotify(const Arguments& args) {
  const auto ids = refIds(args, "//vkmargs/refids/refid");
  if (!ids) return reply::error();

  const bool viewed = !args.is("//vkmargs/viewed", "false");
  if (!viewed) logger().info("Setting update view to false");
  for (const std::string& id : *ids) bridge_.QJSetViewedUpdates(id, viewed);
  utilSendUpdaterNotifierNotification();
  return reply::success();
}

ProcessMessageOutput ProductUpdateSession::QJSetUpdateInstallConflictInfo(const Arguments& args) {
  const auto processes = args.text("//vkmargs/conflictingProcessData");
  if (!processes) {
    logger().warn(kNativeCode, "Failed to get conflicting Process Data");
    return reply::error();
  }
  return successIf(bridge_.QJSetUpdateInstallConflictInfo(*processes) == kQJErr_None);
}

std::optional<std::vector<std::string>> ProductUpdateSession::refIds(const Arguments& args, const char* path) {
  std::vector<std::string> ids;
  if (args.parser().stringValueListForXQuery(path, ids)) return ids;
  logger().error(kNativeCode, "Failed to get update ref list");
  return std::nullopt;
}

// A wait that the close cut short is not a failure to report.
void ProductUpdateSession::notify(const std::string& name, const std::string& document) {
  if (!isClosing()) sendAsyncMessageToUI(name, document, true);
}

int ProductUpdateSession::QJHCallbackThunk(QJHCallbackMessage message, const ProgressState& state, void* context) {
  return static_cast<ProductUpdateSession*>(context)->QJHCallbackFn(message, state);
}

int ProductUpdateSession::QJHCallbackFn(QJHCallbackMessage message, const ProgressState& state) {
  const auto [name, fields] = makeUpdateNotification(message, state, logger());
  notify(name, reply::extended("<output></output>", fields));
  return 0;
}

int ProductUpdateSession::LaunchProcessCallbackForQJ(const char* path, int argc, char** argv) {
  try {
    if (path) {
      const std::vector<std::string> arguments(argv, argv + (argv ? std::max(argc, 0) : 0));
      const std::string answer = launchingHost.load()->corrantClient().CreateElevatedProcess(path, arguments, false);
      if (CorrantClient::launchOutcome(answer) == CorrantClient::Launch::Started) return kLaunched;
    }
  } catch (const std::exception&) {
    // It must not unwind through the library, whose thread this may be.
  }
  sharedLog().error("", "Could not launch Process Through ORVHelper for QJ");
  return kNotLaunched;
}

}  // namespace miravel
