#include "host/miravel_manager.h"

#include <type_traits>
#include <utility>

#include "foundation/logging/shared_log.h"
#include "messaging/host_log.h"
#include "sessions/vkm_applet.h"

namespace miravel {
namespace {

constexpr const char* kContainerId = "ZoviContainer_BL";
constexpr const char* kContainerVersion = "1.0";

void readIdentityElement(const Arguments& loadData, const std::string& name, std::string& field,
                         const char* complaint) {
  if (auto text = loadData.text("//CommandLineArguments/" + name)) {
    field = std::move(*text);
  } else {
    logToHost(fnx::WARN, kNativeCode, complaint);
  }
}

void fillApplet(const Arguments& loadData) {
  const auto applet = VKMApplet::getInstance();
  VKMApplet::Identity identity = applet->identity();
  readIdentityElement(loadData, "appletID", identity.appletID, "Could not fetch Applet ID not present from load data");
  readIdentityElement(loadData, "appletVersion", identity.appletVersion,
                      "Could not fetch Applet Version from load data");
  readIdentityElement(loadData, "appletDIR", identity.appletDIR, "Could not fetch Applet Directory from load data");
  applet->setIdentity(std::move(identity));
}

}  // namespace

ProcessMessageManager* GetMessageManager() { return MiravelManager::GetInstance(); }

MiravelManager* MiravelManager::GetInstance() {
  static auto* const instance = new MiravelManager;
  return instance;
}

int MiravelManager::initialize(const char* loadDataXml, InitializationStructure* init) {
  ProcessMessageManager::initialize(loadDataXml, init);
  const Arguments loadData(loadDataXml);
  if (!loadData.isXml()) {
    logToHost(fnx::WARN, kNativeCode, "Load data is not a valid xml. The applet may not work properly");
    return 1;
  }
  fillApplet(loadData);
  registerCallBacks();
  const ContainerClientInfo address{
      .sourceID = identity().appletID,
      .sourceVersion = identity().appletVersion,
      .sourceInstanceID = identity().appletInstanceID,
      .targetID = kContainerId,
      .targetVersion = kContainerVersion,
  };
  containerClient_ = std::make_unique<ContainerClient>(address, getExternalGateway());
  return 0;
}

int MiravelManager::finalize(const char*) { return 0; }

std::string MiravelManager::sendMessageByExtGate(const MessageObject& message) {
  return getExternalGateway()->sendMessageToHost(message);
}

template <typename Argument>
void MiravelManager::registerCommand(const char* name,
                                     ProcessMessageOutput (MiravelManager::*handler)(const Argument&)) {
  const auto function = static_cast<ProcessMessageOutput (ProcessMessageManager::*)(const Argument&)>(handler);
  if constexpr (std::is_same_v<Argument, MessageObject>) {
    mFunctionMessageObjectMapper[name] = {function};
  } else {
    mFunctionMapper[name] = {function};
  }
}

void MiravelManager::registerCallBacks() {
  registerCommand("startApplet", &MiravelManager::startApplet);
  registerCommand("closeApplet", &MiravelManager::closeApplet);
  registerCommand("readGlobalNBMPref", &MiravelManager::readGlobalNBMPref);
  registerCommand("setProxyCredentials", &MiravelManager::setProxyCredentials);
  registerCommand("createSession", &MiravelManager::createSession);
  registerCommand("PerformSessionJob", &MiravelManager::PerformSessionJob);
  registerCommand("closeSessionSync", &MiravelManager::closeSessionSync);
  registerCommand("closeSessionAsync", &MiravelManager::closeSessionAsync);
  registerCommand("sortLanguageListAccordingToOs", &MiravelManager::sortLanguageListAccordingToOs);
  registerCommand("getNewTempDirectory", &MiravelManager::getNewTempDirectory);
  registerCommand("getSystemStatistics", &MiravelManager::getSystemStatistics);
  registerCommand("getFreeDiskSpace", &MiravelManager::getFreeDiskSpace);
  registerCommand("deletePlatformFile", &MiravelManager::deletePlatformFile);
  registerCommand("cleanDirectory", &MiravelManager::cleanDirectory);
  registerCommand("unmountDmg", &MiravelManager::unmountDmg);
  registerCommand("loadGlobalFNXSettings", &MiravelManager::loadGlobalFNXSettings);
  registerCommand("getEulaLanguages", &MiravelManager::getEulaLanguages);
  registerCommand("browseForPreferenceInstallLocation", &MiravelManager::browseForPreferenceInstallLocation);
  registerCommand("checkErrorInInstallLoc", &MiravelManager::checkErrorInInstallLoc);
  registerCommand("getInstalledPayloads", &MiravelManager::getInstalledPayloads);
  registerCommand("getMediaSignatureOfInstalledPayload", &MiravelManager::getMediaSignatureOfInstalledPayload);
  registerCommand("getIfProdInstalled", &MiravelManager::getIfProdInstalled);
  registerCommand("getIfProdPartiallyInstalled", &MiravelManager::getIfProdPartiallyInstalled);
  registerCommand("getIfProdInstalledInLang", &MiravelManager::getIfProdInstalledInLang);
  registerCommand("getIfNonKelpProdInstalled", &MiravelManager::getIfNonKelpProdInstalled);
  registerCommand("getProductInstalledDirectoryForProduct", &MiravelManager::getProductInstalledDirectoryForProduct);
  registerCommand("getLaunchPathForKELPProductCodes", &MiravelManager::getLaunchPathForKELPProductCodes);
  registerCommand("launchApplication", &MiravelManager::launchApplication);
  registerCommand("getApplicableYarvoCodes", &MiravelManager::getApplicableYarvoCodes);
  registerCommand("getChannelIDFromYarvoCode", &MiravelManager::getChannelIDFromYarvoCode);
  registerCommand("getYarvoCodesFromChannelID", &MiravelManager::getYarvoCodesFromChannelID);
  registerCommand("closeQuillet", &MiravelManager::closeQuillet);
  registerCommand("isPatchApplied", &MiravelManager::isPatchApplied);
}

}  // namespace miravel
