// The commands that choose and check the folder into which products are installed.
#include "foundation/logging/shared_log.h"
#include "host/install_path_argument.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "platform/install_location.h"
#include "platform/volumes.h"
#include "sessions/vkm_applet.h"

namespace miravel {

ProcessMessageOutput MiravelManager::browseForPreferenceInstallLocation(const std::string& xml) {
  const auto start = installPathArgument(xml, "//vkmargs/path");
  if (!start) return reply::fatalError();

  std::string path = *start;
  std::string displayPath = *start;
  std::string code = install_code::kUsable;
  if (!nbm_UtilGetInstallSourcePath(*start, path, displayPath, code)) {
    sharedLog().error(kNativeCode, "Get install source path failed... returning the previous install path.");
  }

  reply::Fields fields = {{"install_path", path}, {"display_install_path", displayPath}, {"browseErrorCode", code}};
  if (code == install_code::kUsable) {
    bool isSystem = true;
    VKMApplet::isSystemPath(path, isSystem);
    fields.emplace_back("is_system_path", reply::boolean(isSystem));

    std::string volumeName;
    if (!utilGetVolumeNameOfPath(path, volumeName)) sharedLog().warn(kNativeCode, "Error in GetVolumeNameOfPath");
    fields.emplace_back("volumename", volumeName);
  }
  std::string answer = reply::answer(fields);
  sharedLog().info("browseForPreferenceInstallLocation retValue %s", answer.c_str());
  return answer;
}

ProcessMessageOutput MiravelManager::checkErrorInInstallLoc(const std::string& xml) {
  const auto path = installPathArgument(xml, "//vkmargs/path");
  if (!path) return reply::fatalError();

  std::string code;
  nbm_UtilGetInstallPathError(*path, code);
  std::string answer = reply::answer({{"browseErrorCode", code}});
  sharedLog().info("checkErrorInInstallLoc retValue %s", answer.c_str());
  return answer;
}

}  // namespace miravel
