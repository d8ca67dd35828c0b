#include "platform/volumes.h"

#include "foundation/logging/shared_log.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/users.h"
#include "os/volumes.h"

namespace miravel {
namespace {

os::Result<os::Volume> volumeOfAbsolute(const std::string& path) {
  if (!path.starts_with('/')) return os::Error{EINVAL};
  return os::volumeOf(path);
}

}  // namespace

bool util_getVolumePath(const std::string& path, std::string& mountPoint) {
  const auto volume = volumeOfAbsolute(path);
  if (!volume) return false;
  mountPoint = volume->mountPoint;
  return true;
}

bool utilGetDriveFromPath(const std::string& path, std::string& mountPoint) {
  return util_getVolumePath(path, mountPoint);
}

bool utilGetSystemDrive(std::string& out) {
  return util_getVolumePath(os::machineFolder(os::MachineFolder::Applications), out);
}

bool utilGetVolumeNameOfPath(const std::string& path, std::string& name) {
  const auto volume = volumeOfAbsolute(path);
  if (!volume) return false;
  name = volume->name();
  return true;
}

bool utilIsRootVolumeFolder(const char* path, bool& isRoot) {
  std::string mountPoint;
  if (path == nullptr || !util_getVolumePath(path, mountPoint)) return false;
  isRoot = os::realPath(path).valueOr("") == mountPoint;
  return true;
}

bool utilIsDriveCaseSensitive(const std::string& path, bool& caseSensitive) {
  const auto answer = os::isCaseSensitive(path);
  if (!answer) return false;
  caseSensitive = *answer;
  return true;
}

QuotaStatus util_getAvailableQuotaSize(const std::string& volumePath, unsigned long long& available) {
  if (os::isRoot()) return kNoQuota;
  available = 0;

  const auto answer = os::userQuota(volumePath);
  if (!answer) {
    sharedLog().fatal("", "Error util_GetQuotaSize got error (%d) while querying quota information.", kQuotaError);
    sharedLog().fatal("", "Error util_GetQuotaSize got global errorno (%d). error msg -- %s", answer.error(),
                      answer.message().c_str());
    return kQuotaError;
  }
  const std::optional<os::Quota>& quota = *answer;
  if (!quota) return kNoQuota;

  sharedLog().trace("isQutoaEnabled %d userID %d ", 1, static_cast<int>(os::effectiveUser().id));
  if (quota->limit() == 0) {
    sharedLog().info(
        "Note there is Quota on system and not configured or zero quotaLimit specified for this user. "
        "Treating as quota not enabled.");
    return kNoQuota;
  }
  available = quota->available();
  return kQuotaApplies;
}

bool utilGetDiskSpace(const std::string& path, std::string& out) {
  std::string mountPoint;
  if (!util_getVolumePath(path, mountPoint)) {
    sharedLog().fatal("", "Error util_getVolumePath failed to get the volume path.");
    return false;
  }
  sharedLog().trace("utilGetDiskSpace ->util_getVolumePath %s", mountPoint.c_str());

  unsigned long long available = 0;
  const QuotaStatus status = util_getAvailableQuotaSize(mountPoint, available);
  sharedLog().trace("kUtilQuotaStatus ... %d", status);
  if (status == kQuotaError) {
    sharedLog().fatal("", "Error util_GetQuotaSize got error.");
    return false;
  }
  if (status == kQuotaApplies) {
    sharedLog().info("availableQuotaSize ... %llu", available);
  } else {
    const auto free = os::freeSpace(mountPoint);
    if (!free) return false;
    available = *free;
    sharedLog().info("freeDiskSpace ... %llu", available);
  }
  out = std::to_string(available);
  return true;
}

}  // namespace miravel
