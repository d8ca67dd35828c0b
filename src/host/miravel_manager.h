// The plug-in's message manager: the one object that all of the host's commands reach. It is never destroyed. Commands
// run on the host's threads, several at once, and are defined in one file per group.
#pragma once

#include <memory>
#include <string>

#include "appletclients/container_client.h"
#include "appletclients/corrant_client.h"
#include "messaging/arguments.h"
#include "messaging/process_message_manager.h"
#include "sessions/session_host.h"

namespace miravel {

class MiravelManager final : public ProcessMessageManager, public SessionHost {
 public:
  static MiravelManager* GetInstance();

  // 1, with no command registered, when the load data is not XML; else 0.
  int initialize(const char* loadDataXml, InitializationStructure* init) override;
  int finalize(const char* xml) override;

  std::string sendMessageByExtGate(const MessageObject& message) override;
  const CorrantClient& corrantClient() override { return corrantClient_; }
  // Null until `initialize` has succeeded.
  const ContainerClient* containerClient() const { return containerClient_.get(); }

 private:
  MiravelManager() = default;

  void registerCallBacks();
  // A handler takes either the argument text or the whole message.
  template <typename Argument>
  static void registerCommand(const char* name, ProcessMessageOutput (MiravelManager::*handler)(const Argument&));

  // The applet
  ProcessMessageOutput startApplet(const MessageObject& message);
  ProcessMessageOutput closeApplet(const std::string& xml);
  ProcessMessageOutput closeQuillet(const std::string& xml);
  void sendAsyncMessageToUI(const std::string& message, const std::string& xmlData);

  // Sessions
  ProcessMessageOutput createSession(const MessageObject& message);
  ProcessMessageOutput PerformSessionJob(const std::string& xml);
  ProcessMessageOutput closeSessionSync(const std::string& xml);
  ProcessMessageOutput closeSessionAsync(const std::string& xml);
  static std::string closeSession(const std::string& xml);
  static bool getSessionKeyFromArgs(const Arguments& args, std::string& key);

  // Settings and versions
  ProcessMessageOutput readGlobalNBMPref(const std::string& xml);
  ProcessMessageOutput setProxyCredentials(const std::string& xml);
  ProcessMessageOutput loadGlobalFNXSettings(const std::string& xml);
  static void getNBMZetxVersion(std::string& version);
  static void getNBMEulaVersion(std::string& version);

  // The environment
  ProcessMessageOutput sortLanguageListAccordingToOs(const std::string& xml);
  ProcessMessageOutput getNewTempDirectory(const std::string& xml);
  ProcessMessageOutput getSystemStatistics(const std::string& xml);
  ProcessMessageOutput getFreeDiskSpace(const std::string& xml);
  ProcessMessageOutput deletePlatformFile(const std::string& xml);
  ProcessMessageOutput cleanDirectory(const std::string& xml);
  ProcessMessageOutput unmountDmg(const std::string& xml);
  ProcessMessageOutput getEulaLanguages(const std::string& xml);

  // The install location
  ProcessMessageOutput browseForPreferenceInstallLocation(const std::string& xml);
  ProcessMessageOutput checkErrorInInstallLoc(const std::string& xml);

  // Installed products
  ProcessMessageOutput getInstalledPayloads(const std::string& xml);
  ProcessMessageOutput getMediaSignatureOfInstalledPayload(const std::string& xml);
  ProcessMessageOutput getIfProdInstalled(const std::string& xml);
  ProcessMessageOutput getIfProdPartiallyInstalled(const std::string& xml);
  ProcessMessageOutput getIfProdInstalledInLang(const std::string& xml);
  ProcessMessageOutput getIfNonKelpProdInstalled(const std::string& xml);
  ProcessMessageOutput getProductInstalledDirectoryForProduct(const std::string& xml);
  ProcessMessageOutput isPatchApplied(const std::string& xml);

  // Launching
  ProcessMessageOutput getLaunchPathForKELPProductCodes(const std::string& xml);
  ProcessMessageOutput launchApplication(const std::string& xml);

  // Channels and product codes
  ProcessMessageOutput getApplicableYarvoCodes(const std::string& xml);
  ProcessMessageOutput getChannelIDFromYarvoCode(const std::string& xml);
  ProcessMessageOutput getYarvoCodesFromChannelID(const std::string& xml);

  std::unique_ptr<ContainerClient> containerClient_;
  const CorrantClient corrantClient_{this};
};

}  // namespace miravel
