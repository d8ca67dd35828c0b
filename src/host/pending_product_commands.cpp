// Commands that are not built yet. They answer the error reply.
#include "host/miravel_manager.h"
#include "messaging/reply.h"

namespace miravel {

ProcessMessageOutput MiravelManager::getInstalledPayloads(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getMediaSignatureOfInstalledPayload(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getIfProdInstalled(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getIfProdPartiallyInstalled(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getIfProdInstalledInLang(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getIfNonKelpProdInstalled(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getProductInstalledDirectoryForProduct(const std::string&) {
  return reply::error();
}
ProcessMessageOutput MiravelManager::getLaunchPathForKELPProductCodes(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::launchApplication(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getApplicableYarvoCodes(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getChannelIDFromYarvoCode(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::getYarvoCodesFromChannelID(const std::string&) { return reply::error(); }
ProcessMessageOutput MiravelManager::isPatchApplied(const std::string&) { return reply::error(); }

}  // namespace miravel
