// The install session: downloads a product's medium, has it mounted, and installs it through the deployment engine.
// The download and the installation each keep their own state; this class holds the table of commands and the few that
// belong to neither. Ownership and threads: see native_session.h.
#pragma once

#include <string>

#include "foundation/xml/xml_element.h"
#include "sessions/install/session_download.h"
#include "sessions/install/session_installation.h"
#include "sessions/native_session.h"

namespace miravel {

class ProductSession final : public NativeSession {
 public:
  ProductSession(std::string key, SessionHost& host);

  const char* getSessionType() const override { return "InstallSession"; }

  void resetSessionState();
  // Holds the installed packages against the version file in the temporary folder.
  bool isLatestORVPresent();

  // These two have no word in the table.
  ProcessMessageOutput setPreference(const Arguments& args) { return download_.setPreference(args); }
  ProcessMessageOutput deleteCurrentDownload(const Arguments& args);

 private:
  void onClosing() override;
  void onCloseSession() override;
  // An engine that is being launched is launched under the lock, and told to abort before the lock goes.
  void releaseDeploymentLockOfClose() override { installation_.releaseDeploymentLock(); }
  bool PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) override;
  static const SessionCommands<ProductSession>::Table& commands();

  ProcessMessageOutput shouldDownloadORV(const Arguments& args);
  ProcessMessageOutput downloadListOfFilesInTempFolder(const Arguments& args);
  ProcessMessageOutput resetNativeSession(const Arguments& args);
  ProcessMessageOutput performPostDownloadAction(const Arguments& args);

  ProcessMessageOutput prepareNewDownload(const Arguments& args) { return download_.prepareNewDownload(args); }
  ProcessMessageOutput startDownload(const Arguments&) { return download_.startDownload(); }
  ProcessMessageOutput pauseCurrentDownload(const Arguments&) { return download_.pauseCurrentDownload(); }
  ProcessMessageOutput resumeCurrentDownload(const Arguments&) { return download_.resumeCurrentDownload(); }
  ProcessMessageOutput cancelCurrentDownload(const Arguments&) { return download_.cancelCurrentDownload(); }
  ProcessMessageOutput closeCurrentDownload(const Arguments&);
  ProcessMessageOutput downloadCompleteFile(const Arguments& args) { return download_.downloadCompleteFile(args); }
  ProcessMessageOutput downloadCompleteFileSync(const Arguments& args) {
    return download_.downloadCompleteFileSync(args);
  }

  ProcessMessageOutput fetchMediaInformation(const Arguments& args) {
    return installation_.fetchMediaInformation(args);
  }
  ProcessMessageOutput startInstallation(const Arguments& args) { return installation_.startInstallation(args); }
  ProcessMessageOutput pauseCurrentInstallation(const Arguments&) { return installation_.pauseCurrentInstallation(); }
  ProcessMessageOutput resumeCurrentInstallation(const Arguments&) { return installation_.resumeCurrentInstallation(); }
  ProcessMessageOutput abortCurrentInstallation(const Arguments&) { return installation_.abortCurrentInstallation(); }
  // These hide the base's, so that what they ask during a launch is carried out in order once the launch is over: the
  // engine is launched before the lock goes, and a later acquire keeps it.
  ProcessMessageOutput acquireDeployementLock(const Arguments& args) {
    return installation_.acquireDeployementLock(args);
  }
  ProcessMessageOutput releaseCurrentDeploymentLock(const Arguments& args);

  // Downloads the list's file of this number and adds its entry to `files`.
  bool downloadListedFile(const Arguments& args, size_t number, FNXUtils::XMLElement& files, std::string& error);

  SessionDownload download_;
  SessionInstallation installation_;
};

}  // namespace miravel
