#include "platform/known_folders.h"

#include <optional>

#include "foundation/utils/file_utils.h"
#include "os/bundles.h"
#include "os/folders.h"
#include "os/paths.h"
#include "os/process.h"
#include "os/text.h"
#include "os/users.h"
#include "platform/files.h"

namespace miravel {
namespace {

using FNXUtils::FileUtils;

constexpr mode_t kLogFolderMode = 0775;

bool store(const std::optional<std::string>& path, std::string& out) {
  if (!path || path->empty()) return false;
  out = *path;
  return true;
}

// Only root can act for another user.
os::User servedUser() { return os::isRoot() ? os::consoleUser() : os::effectiveUser(); }

bool isApplicationBundle(const std::string& path) { return path.ends_with(".app"); }

}  // namespace

bool util_getUserFolderPath(std::string& out) { return store(os::effectiveUser().home, out); }

bool utilGetUserFolderPath(std::string& out) { return store(servedUser().home, out); }

bool utilGetUserAppDataFolder(std::string& out) {
  return store(os::userFolder(os::effectiveUser(), os::UserFolder::ApplicationSupport, os::Create::IfMissing), out);
}

bool createLogTempFolder(const std::string& name, std::string& out) {
  const os::User user = servedUser();
  const auto logs = os::userFolder(user, os::UserFolder::Logs);
  if (!logs) return false;
  out = *logs + "/" + name;
  return static_cast<bool>(os::createFoldersFor(user, out, kLogFolderMode));
}

bool utilGetTMFPath(std::string& out) { return FileUtils::GetDirectoryPath(FileUtils::kLocalYarvoFolder, out); }

bool utilGetORVInstallPath(std::string& out) { return FileUtils::GetDirectoryPath(FileUtils::kOrvFolder, out); }

bool utilGetApplicationsPath(std::string& out) {
  return FileUtils::GetDirectoryPath(FileUtils::kApplicationsFolder, out);
}

bool findWritableUserPlace(const std::string& suffix, std::string& out) {
  std::string home;
  if (!utilGetUserFolderPath(home)) return false;
  const std::string places[] = {home + "/Applications", home + "/Library/Application Support",
                                os::joinPath(os::kTempFolder, os::newUuid()), os::joinPath(home, os::newUuid())};
  for (const std::string& place : places) {
    const std::string candidate = place + suffix;
    std::string existing;
    if (utilIsCreatableWritablePath(candidate.c_str(), existing)) return store(candidate, out);
  }
  return false;
}

bool utilGetWTGPath(std::string& out) { return findWritableUserPlace("/Yarvo/FNX/Quessa/", out); }

bool utilGetApplicationName(std::string& out) {
  const std::string bundle = os::mainBundlePath();
  return store(os::lastComponent(isApplicationBundle(bundle) ? bundle : os::executablePath()), out);
}

bool utilGetSelfPath(std::string& out) {
  const std::string bundle = os::mainBundlePath();
  return store(isApplicationBundle(bundle) ? os::withoutLastComponent(bundle) : bundle, out);
}

}  // namespace miravel
