// The commands behind the host's settings screens: proxy credentials and the application manager's versions.
#include <map>
#include <mutex>

#include "foundation/logging/shared_log.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "os/paths.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

// Whether the maker's folder of this user is writable, or yet to be made. When not, `fields` say why.
bool isGlobalSettingCorrect(std::map<std::string, std::string>& fields) {
  std::string applicationSupport;
  if (!utilGetUserAppDataFolder(applicationSupport)) {
    fields = {{"errorType", "GenericFatalError"}};
    return false;
  }
  const std::string folder = applicationSupport + "/Yarvo";
  if (!utilFolderExitsAtPath(folder) || utilFolderHasPermission(folder, kWritePermission)) return true;
  fields = {{"errorType", "writePermissionFailure"}, {"filePath", folder}};
  return false;
}

struct VersionFile {
  const char* path;  // In the application manager's folder.
  const char* query;
  const char* whenUnreadable;
  const char* whenWithoutVersion;
};

constexpr VersionFile kPackageFile = {"NBM/NBM.zetx", "/package_installation_info/version",
                                      "Failed to init the xml with zetx file",
                                      "Failed to get the version from the nbm zetx file"};
constexpr VersionFile kEulaFile = {"NBM/assets/EULA/EULAVersion.xml", "/eula_info/version",
                                   "Failed to init the xml with EULA version file",
                                   "Failed to get the version from the EULA version file"};

void readVersion(const VersionFile& file, std::string& version) {
  std::string folder;
  FNXUtils::XMLParser parser;
  if (!utilGetORVInstallPath(folder) || !parser.initWithXMLPath(os::joinPath(folder, file.path))) {
    sharedLog().warn("", "%s", file.whenUnreadable);
  } else if (!parser.stringValueForXQuery(file.query, version)) {
    sharedLog().warn("", "%s", file.whenWithoutVersion);
  }
}

}  // namespace

ProcessMessageOutput MiravelManager::readGlobalNBMPref(const std::string& /*xml*/) {
  std::map<std::string, std::string> fields;
  const bool correct = isGlobalSettingCorrect(fields);
  if (correct) {
    const GlobalPrefData credentials = VKMGlobalData::getInstance()->proxyCredentials();
    fields = {{"proxyPassword", credentials.proxyPassword}, {"proxyUserName", credentials.proxyUserName}};
  }
  std::string output;
  if (!createOutputXml(output, fields, correct ? reply::kSuccess : reply::kError)) return reply::fatalError();
  return output;
}

ProcessMessageOutput MiravelManager::setProxyCredentials(const std::string& xml) {
  if (xml.empty()) return reply::success();
  FNXUtils::XMLParser args(fnx::silentLogger());
  if (!args.initWithXMLString(xml)) return reply::error();

  // Two calls that each change one of the texts must not undo each other.
  static std::mutex changing;
  const std::lock_guard lock(changing);
  GlobalPrefData credentials = VKMGlobalData::getInstance()->proxyCredentials();
  args.stringValueForXQuery("/vkmargs/proxyUserName", credentials.proxyUserName);
  args.stringValueForXQuery("/vkmargs/password", credentials.proxyPassword);
  VKMGlobalData::getInstance()->setProxyCredentials(std::move(credentials));
  return reply::success();
}

ProcessMessageOutput MiravelManager::loadGlobalFNXSettings(const std::string& /*xml*/) {
  std::string packageVersion;
  std::string eulaVersion;
  getNBMZetxVersion(packageVersion);
  getNBMEulaVersion(eulaVersion);
  return reply::successWith({{"currentNBMVersion", packageVersion}, {"currentEULAVersion", eulaVersion}});
}

void MiravelManager::getNBMZetxVersion(std::string& version) { readVersion(kPackageFile, version); }

void MiravelManager::getNBMEulaVersion(std::string& version) { readVersion(kEulaFile, version); }

}  // namespace miravel
