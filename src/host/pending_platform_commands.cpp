// Commands that are not built yet. They answer the error reply.
#include "host/miravel_manager.h"
#include "messaging/reply.h"

namespace miravel {

ProcessMessageOutput MiravelManager::readGlobalNBMPref(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::setProxyCredentials(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::sortLanguageListAccordingToOs(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getNewTempDirectory(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getSystemStatistics(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getFreeDiskSpace(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::deletePlatformFile(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::cleanDirectory(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::unmountDmg(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::loadGlobalFNXSettings(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getEulaLanguages(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::browseForPreferenceInstallLocation(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::checkErrorInInstallLoc(const std::string&) { return reply::error(); }

}  // namespace miravel
