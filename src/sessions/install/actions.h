// What the host can have done with a finished download: mount a disk image, or hand a medium to the application
// manager. An action lives for one command, on that command's thread, and owns nothing that it is given.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sessions/native_session.h"

namespace miravel {

class VKMActionBase {
 public:
  virtual ~VKMActionBase() = default;

  // Only the logger may be null.
  bool initialize(const Arguments* args, NativeSession* session, fnx::Logger* logger);
  virtual ProcessMessageOutput execute() = 0;
  // Whether the host hears of a failure through a notification, so that the command's reply need not tell.
  virtual bool notifiesOfFailure() const = 0;

 protected:
  // Empty when it is missing.
  std::string argument(const std::string& name) const;

  const Arguments* args_ = nullptr;
  NativeSession* session_ = nullptr;
  fnx::Logger* logger_ = nullptr;
};

// Mounts `filePath` at `outputPath`, in place of an image that is mounted there. The mount outlives the session.
class DmgMountAction final : public VKMActionBase {
 public:
  ProcessMessageOutput execute() override;
  bool notifiesOfFailure() const override { return true; }

  void sendDmgMountSuccessNotification();
  void sendMountFailureNotification(long errorCode, const std::string& errorType,
                                    const std::map<std::string, std::string>* extra);

 private:
  bool mount();

  std::string mountPath_;
};

// Starts the application manager on the medium at `mediaPath`.
class LaunchDeploymentWorkflowAction final : public VKMActionBase {
 public:
  ProcessMessageOutput execute() override;
  bool notifiesOfFailure() const override { return false; }
};

class ActionFactory {
 public:
  // The action that `actionType` names, or null.
  static std::unique_ptr<VKMActionBase> create(const Arguments* args, NativeSession* session, fnx::Logger* logger);
};

// The folder of a medium that holds its "payloads". When there is none, that is logged under `code`.
std::optional<std::string> findPayloadsLocation(const std::string& mediaPath, fnx::Logger* logger, const char* code);

}  // namespace miravel
