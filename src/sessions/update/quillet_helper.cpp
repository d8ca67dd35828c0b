#include "sessions/update/quillet_helper.h"

#include "foundation/logging/shared_log.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

constexpr double kTickSeconds = 1;
constexpr std::chrono::seconds kNotifierWait{2};

E_QJErrorCode initializeOnce(QuilletLibInterface& library) {
  const std::string updater = QuilletLibInterface::managerPath("ZUP/Yarvo Application Manager (Updater)");
  const std::string setup = QuilletLibInterface::managerPath("Ostrel/Setup.app/Contents/MacOS/Setup");
  return library.QJInitialize(updater.c_str(), setup.c_str(), nullptr, nullptr, nullptr, kYarvoAppManagerMode_Applet,
                              nullptr);
}

}  // namespace

QuilletHelper::QuilletHelper(const os::Event& closing)
    : closing_(closing),
      timer_(std::make_unique<NativeTimer>(true, kTickSeconds, ProgressUpdatesTimerCallback, this)) {}

void QuilletHelper::setCallback(Callback callback, std::weak_ptr<void> context) {
  callback_ = callback;
  context_ = std::move(context);
}

void QuilletHelper::close() {
  // Destroyed after the lock is given up: that joins the thread, which may be waiting for the lock.
  std::unique_ptr<NativeTimer> timer;
  const std::lock_guard lock(lock_);
  timer = std::move(timer_);
}

bool QuilletHelper::QJInitialize(E_QJErrorCode& err, ErrorInfoStruct& info) {
  QuilletLibInterface& library = QuilletLibInterface::getInstance();
  if (!library.isUsable()) {
    err = kQJErr_Failed;
    info.errorType = kORVCorrupt;
    return false;
  }

  while ((err = initializeOnce(library)) == kQJErr_NotifierIsChecking) {
    sharedLog().info("ORV Updates Notifier is running CFU. Waiting it to finish.");
    if (closing_.waitFor(kNotifierWait)) {
      info.errorType = kGenericFatalError;
      return false;
    }
  }
  if (!isQJIntializeInError(err, info)) return true;
  sharedLog().error(kUpdaterLogCode, "Error occured in initializing updater. Error code: %d", err);
  return false;
}

void QuilletHelper::QJTerminate() {
  sharedLog().debug("Terminating the updater library");
  // Not worth loading it for: a library that is missing now would count as missing for good.
  if (QuilletLibInterface::hasInstance()) QuilletLibInterface::getInstance().QJTerminate();
}

// Another thread can terminate the library between its initialisation and its use.
bool QuilletHelper::isRunning(const Use& library, E_QJErrorCode& err, ErrorInfoStruct& info) {
  if (library) return true;
  err = kQJErr_Failed;
  info.errorType = kUpdaterNotRunning;
  return false;
}

template <typename Call>
bool QuilletHelper::withLibrary(E_QJErrorCode& err, ErrorInfoStruct& info, Call call) {
  if (!QJInitialize(err, info)) return false;
  const Use library = QuilletLibInterface::getInstance().use();
  return isRunning(library, err, info) && call(library);
}

bool QuilletHelper::QJGetPreferences(std::string& text, E_QJErrorCode& err, ErrorInfoStruct& info) {
  return withLibrary(err, info, [&](const Use& library) {
    char* preferences = nullptr;
    library->QJGetUserPreferences(&err, &preferences);
    if (isQJGetPreferenceInError(err, info) || !preferences) return false;
    text = preferences;
    return true;
  });
}

bool QuilletHelper::QJAddToPreferences(const std::string& xml, int length, E_QJErrorCode& err, ErrorInfoStruct& info) {
  return withLibrary(err, info, [&](const Use& library) {
    if (library->QJAddToPreferences(xml.c_str(), length) != 0) return true;
    sharedLog().error(kUpdaterLogCode, "Got error from QJAddToPreference function.");
    return false;
  });
}

bool QuilletHelper::QJSetProxyInfo(E_QJErrorCode& err, ErrorInfoStruct& info) {
  return withLibrary(err, info, [&](const Use& library) { return handOverProxy(library, info); });
}

bool QuilletHelper::handOverProxy(const Use& library, ErrorInfoStruct& info) {
  const auto [userName, password] = VKMGlobalData::getInstance()->proxyCredentials();
  if (library->QJSetProxyInfo(userName.c_str(), password.c_str(), nullptr) != 0) return true;
  sharedLog().warn(kUpdaterLogCode, "Got error from QJSetProxyInfo function.");
  info.errorType = "FailedToSetProxyPref";
  return false;
}

E_QJErrorCode QuilletHelper::QJSetUpdateInstallConflictInfo(const std::string& text) {
  E_QJErrorCode err = kQJErr_Failed;
  ErrorInfoStruct info;
  withLibrary(err, info,
              [&](const Use& library) { return library->QJSetUpdateInstallConflictInfo(&err, text.c_str()); });
  return err;
}

E_QJErrorCode QuilletHelper::QJSetViewedUpdates(const std::string& refid, bool viewed) {
  E_QJErrorCode err = kQJErr_Failed;
  ErrorInfoStruct info;
  withLibrary(err, info, [&](const Use& library) { return library->QJSetViewedUpdates(&err, refid.c_str(), viewed); });
  return err;
}

}  // namespace miravel
