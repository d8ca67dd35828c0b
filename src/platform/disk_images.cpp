#include "platform/disk_images.h"

#include "os/disk_images.h"

namespace miravel {

bool utilMountDmgAtPath(const std::string& imagePath, const std::string& mountPoint, std::string& mountedPath,
                        bool browsable, bool& mountedByThisCall) {
  if (imagePath.empty() || mountPoint.empty()) return false;
  const os::Attach attach = os::attachImage(imagePath, mountPoint, browsable ? os::Browse::Yes : os::Browse::No);
  // Without the tool nothing was tried, so there is nothing to report.
  if (attach == os::Attach::NoTool) return false;
  const bool attached = attach == os::Attach::Mounted;
  mountedPath = attached ? mountPoint : os::findAttachedImage(imagePath).valueOr("");
  if (mountedPath.empty()) return false;
  mountedByThisCall = attached;
  return true;
}

bool utilUnmountDmgAtPath(const std::string& mountedPath) { return os::detachImage(mountedPath); }

}  // namespace miravel
