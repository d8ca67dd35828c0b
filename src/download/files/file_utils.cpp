#include "download/files/file_utils.h"

#include <charconv>
#include <cinttypes>

#include "download/logger.h"
#include "download/records.h"
#include "foundation/utils/string_utils.h"
#include "os/files.h"
#include "os/users.h"
#include "os/volumes.h"

namespace miravel::dle {
namespace {

bool succeeded(const os::Status& status, int& errorCode) {
  if (!status) errorCode = fileErrorCode(status);
  return static_cast<bool>(status);
}

// A quota that cannot be read limits nothing.
bool quotaLeavesMoreThan(const std::string& path, uint64_t bytes) {
  uint64_t available = 0;
  const int quota = util_GetQuotaSize(path, available);
  if (quota < 0) getDLELogger().error("", "Error util_GetQuotaSize got error.");
  if (quota <= 0) return true;
  getDLELogger().trace("availableQuotaSize ... %" PRIu64, available);
  return bytes < available;
}

// With root's, the blocks that the file system keeps for root count too.
uint64_t freeSpaceAt(const std::string& path, bool root) {
  const uint64_t space = (root ? os::freeSpaceForRoot(path) : os::freeSpace(path)).valueOr(0);
  getDLELogger().trace("freeDiskSpace ... %" PRIu64, space);
  return space;
}

}  // namespace

int fileErrorCode(const os::Status& failure) {
  if (failure.error() == ENOSPC || failure.error() == EDQUOT) return FileErrorCode::kDiskFull;
  const int number = os::writeErrorNumber(failure);
  return number == os::kWriteFailed ? FileErrorCode::kOther : number;
}

bool createFile(const std::string& path, int& errorCode) {
  const auto file = os::Descriptor::openRegular(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (succeeded(file, errorCode)) return true;
  getDLELogger().error("", "Error creating local file. Error code: %d - message: %s", file.error(),
                       file.message().c_str());
  return false;
}

bool setFileSize(const std::string& path, uint64_t size, int& errorCode) {
  const auto file = os::Descriptor::openRegular(path, O_WRONLY);
  if (!succeeded(file, errorCode)) return false;
  if (succeeded(file->reserve(size), errorCode)) return true;
  os::removeItem(path);
  return false;
}

bool deleteFile(const std::string& path, int& errorCode) {
  if (path.empty()) {
    getDLELogger().warn("", "deleteFile : invalid filePath to delete");
    errorCode = DLEErrorType::kBadPath;
    return false;
  }
  getDLELogger().trace("deleteFile : going to delete filePath - %s", path.c_str());
  if (!os::exists(path, os::Links::NoFollow)) {
    getDLELogger().trace("File does not exist!");
    return true;
  }
  const os::Status status = os::removeItem(path);
  if (succeeded(status, errorCode)) return true;
  getDLELogger().error("", "Failed to delete the file %s: %s", path.c_str(), status.message().c_str());
  return false;
}

bool removeDirectory(const std::string& path, int& errorCode) {
  const os::Status status = os::removeTree(path);
  if (succeeded(status, errorCode)) return true;
  getDLELogger().error("", "Failed to remove the folder %s. Error is %d: %s", path.c_str(), errorCode,
                       status.message().c_str());
  return false;
}

bool createDirectories(const std::string& path, int& errorCode) {
  return succeeded(os::createFolders(path), errorCode);
}

bool fileExists(const std::string& path) {
  if (os::exists(path, os::Links::NoFollow)) return true;
  getDLELogger().trace("File does not exist at %s", path.c_str());
  return false;
}

bool directoryExists(const std::string& path) {
  if (os::exists(path)) return true;
  getDLELogger().trace("Unable to detect directory existence for %s", path.c_str());
  return false;
}

bool renameFile(const std::string& destination, const std::string& source, int& errorCode, os::Existing existing) {
  if (destination.empty() || source.empty()) {
    getDLELogger().warn("", "invalid params for renameFile");
    return false;
  }
  const os::Status status = os::move(source, destination, existing);
  if (succeeded(status, errorCode)) return true;
  getDLELogger().error("", "Failed to rename the file from %s to %s. Error is %d and error domain is %s",
                       source.c_str(), destination.c_str(), status.error(), "POSIX");
  return false;
}

bool writeDataToFile(const std::string& path, std::string_view data) {
  return !path.empty() && os::writeFileAtomically(path, data);
}

bool hasEnoughDiskSpace(const std::string& path, uint64_t bytes) {
  if (!quotaLeavesMoreThan(path, bytes)) return false;
  return bytes < freeSpaceAt(path, /*root=*/false);
}

bool fitsOnDisk(const std::string& path, uint64_t bytes) {
  if (!quotaLeavesMoreThan(path, bytes)) return false;
  return bytes <= freeSpaceAt(path, os::isRoot());
}

int util_GetQuotaSize(const std::string& path, uint64_t& available) {
  if (os::hasRootId()) return 0;
  fnx::Logger& log = getDLELogger();
  const auto answer = os::userQuota(path);
  if (!answer) {
    log.error("",
              "Error util_GetQuotaSize got error (%d) while querying quota information. Errorno (%d). error msg -- %s",
              -1, answer.error(), answer.message().c_str());
    return -1;
  }
  const std::optional<os::Quota>& quota = *answer;
  if (!quota) return 0;

  log.trace("isQutoaEnabled %d userID %u ", 1, os::effectiveUser().id);
  log.trace("dqb_bsoftlimit (%" PRIu64 ") ?", quota->softLimit);
  log.trace("dqb_bhardlimit (%" PRIu64 ") ?", quota->hardLimit);
  log.trace("dqb_curbytes (%" PRIu64 ") ?", quota->used);
  if (quota->limit() == 0) {
    log.trace(
        "Note there is Quota on system and not configured or zero quotaLimit specified for this user. Treating as "
        "quota not enabled.");
    return 0;
  }
  available = quota->available();
  log.trace("outAvailableQuotaSize (%" PRIu64 ") ?", available);
  return 1;
}

void stringToInt(const std::string& text, int& value) { value = StringUtils::NativeStringToInt(text); }

bool parseUnsignedDecimal(std::string_view text, uint64_t& value) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc() && stop == end) return true;
  value = 0;
  return text.empty();
}

void uint64ToString(uint64_t value, std::string& text) { text = std::to_string(value); }

bool copyString(const std::string& source, std::string& destination) {
  destination = source;
  return true;
}

bool getHomeFolder(std::string& path) {
  path = os::effectiveUser().home;
  return true;
}

bool getConsoleUserHomeFolder(std::string& path) {
  path = os::consoleUser().home;
  return true;
}

}  // namespace miravel::dle
