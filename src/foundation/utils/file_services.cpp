// FileUtils: disk images, the desktop and bundles.
#include "foundation/logging/log_hook.h"
#include "foundation/utils/file_utils.h"
#include "os/bundles.h"
#include "os/desktop.h"
#include "os/disk_images.h"
#include "os/files.h"

namespace miravel::FNXUtils {
namespace {

constexpr const char* kCategory = "FileUtils";

bool requireFolder(const std::string& path, fnx::AbstractLogger* logger) {
  if (os::isFolder(path)) return true;
  logRecord(logger, fnx::WARN, kCategory, "Directory to open not present at location '%s'", path.c_str());
  return false;
}

}  // namespace

bool FileUtils::MountDmgAtPath(const std::string& imagePath, const std::string& mountPoint, std::string& mountedPath,
                               bool, bool& mountedHere, fnx::AbstractLogger* logger) {
  if (os::attachImage(imagePath, mountPoint, os::Browse::No) == os::Attach::Mounted) {
    mountedPath = mountPoint;
    mountedHere = true;
    return true;
  }
  logRecord(logger, fnx::ERROR, kCategory, "NOTE Failed to mount the package dmg. checking if already mounted...");
  const auto attachedAt = os::findAttachedImage(imagePath);
  if (!attachedAt) logRecord(logger, fnx::ERROR, kCategory, "Error Failed to find the already mounted location ....");
  mountedPath = attachedAt.valueOr("");
  if (mountedPath.empty()) return false;
  mountedHere = false;
  return true;
}

bool FileUtils::UnmountDmgAtPath(const std::string& mountedPath, fnx::AbstractLogger* logger) {
  if (os::detachImage(mountedPath)) return true;
  logRecord(logger, fnx::ERROR, kCategory, "Error Failed to unmount");
  return false;
}

bool FileUtils::HideDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger) {
  return requireFolder(path, logger) && os::setHidden(path, true);
}

bool FileUtils::UnHideDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger) {
  return requireFolder(path, logger) && os::setHidden(path, false);
}

bool FileUtils::OpenDirectoryAtPath(const std::string& path, fnx::AbstractLogger* logger) {
  return requireFolder(path, logger) && os::openFolder(path);
}

bool FileUtils::GetBundleExecutablePath(const std::string& bundlePath, std::string& out) {
  const auto bundle = os::Bundle::open(bundlePath);
  const auto executable = bundle ? bundle->executablePath() : std::nullopt;
  if (executable) out = *executable;
  return executable.has_value();
}

}  // namespace miravel::FNXUtils
