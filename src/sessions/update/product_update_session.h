// The update session: each of the host's commands becomes a call on the updater bridge, and each of the bridge's
// messages a notification. Ownership and threads: see native_session.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sessions/native_session.h"
#include "sessions/update/quillet_helper.h"

namespace miravel {

class ProductUpdateSession final : public NativeSession {
 public:
  ProductUpdateSession(std::string key, SessionHost& host);

  const char* getSessionType() const override { return "UpdateSession"; }

 private:
  using Commands = SessionCommands<ProductUpdateSession>;

  bool onInitSession() override;
  void onCloseSession() override;
  bool PerformOperation(const std::string& word, const Arguments& args, ProcessMessageOutput& reply) override;

  ProcessMessageOutput QJCheckForUpdates(const Arguments& args);
  ProcessMessageOutput QJDownloadUpdates(const Arguments& args);
  ProcessMessageOutput QJInstallUpdates(const Arguments& args);
  ProcessMessageOutput QJUserAction(const Arguments& args);
  ProcessMessageOutput QJGetPreferences(const Arguments& args);
  ProcessMessageOutput QJAddNBMPreference(const Arguments& args);
  ProcessMessageOutput QJUpdatesViewedNotify(const Arguments& args);
  ProcessMessageOutput QJSetUpdateInstallConflictInfo(const Arguments& args);

  std::optional<std::vector<std::string>> refIds(const Arguments& args, const char* path);
  void notify(const std::string& name, const std::string& document);

  static int QJHCallbackThunk(QJHCallbackMessage message, const ProgressState& state, void* context);
  int QJHCallbackFn(QJHCallbackMessage message, const ProgressState& state = {});
  static int LaunchProcessCallbackForQJ(const char* path, int argc, char** argv);

  QuilletHelper bridge_;
};

}  // namespace miravel
