#include "platform/disk_images.h"

#include "os/disk_images.h"

namespace miravel {

bool utilMountDmgAtPath(const std::string& imagePath, const std::string& mountPoint, std::string& mountedPath,
                        bool browsable, bool& mountedByThisCall) {
  if (imagePath.empty() || mountPoint.empty()) return false;
  const bool attached = os::attachImage(imagePath, mountPoint, browsable ? os::Browse::Yes : os::Browse::No);
  mountedPath = attached ? mountPoint : os::findAttachedImage(imagePath).valueOr("");
  if (mountedPath.empty()) return false;
  mountedByThisCall = attached;
  return true;
}

bool utilUnmountDmgAtPath(const std::string& mountedPath) { return os::detachImage(mountedPath); }

}  // namespace miravel
