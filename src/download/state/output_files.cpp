#include "download/state/output_files.h"

#include <cinttypes>
#include <utility>

#include "download/files/file_utils.h"
#include "download/http/response_checks.h"
#include "download/logger.h"
#include "foundation/utils/gzip.h"
#include "os/files.h"

namespace miravel::dle {
namespace {

using Missing = os::FileClaim::Missing;

constexpr size_t kDecompressionBlock = size_t{256} * 1024;

// For a file whose staying would change nothing; the failure is logged.
void discard(const std::string& path) {
  int ignored = 0;
  deleteFile(path, ignored);
}

}  // namespace

bool OutputFiles::adopt(const DownloadPreferences& prefs) {
  const std::lock_guard lock(mutex_);
  folder_ = prefs.folder;
  fileName_ = prefs.fileName;
  temporaryPath_ = prefs.temporaryPath();
  resumePath_ = prefs.resumePath();
  ownsNames_ = true;
  existingTarget_ = isConditional(prefs.getHeaderArray()) ? os::Existing::Replace : os::Existing::Keep;
  createdFolder_ = false;
  return claimTemporaryFile(Missing::Ignore);
}

bool OutputFiles::openEarlierResumeFile(uint64_t size, ResumeHeaders& headers) {
  if (!fileExists(resumePath_) || !fileExists(temporaryPath_)) return false;
  const auto refuse = [](const char* reason) {
    getDLELogger().warn("", "%s", reason);
    return false;
  };
  if (!resumeFile.init(resumePath_)) return refuse("failed to init orvd file in write mode.");
  if (!resumeFile.validateSignature())
    return refuse("orvd file is not valid. And download should begin from beginning.");
  if (!resumeFile.readHeaders(headers)) return refuse("Failed to get the headers from the orvd file.");
  const auto temporary = os::fileInfo(temporaryPath_);
  return (temporary && temporary->size == size) || refuse("The temporary file has another length than the download.");
}

bool OutputFiles::createTemporaryFile(uint64_t size) {
  const std::lock_guard lock(mutex_);
  fnx::Logger& log = getDLELogger();
  int code = 0;
  // First of all: its records would vouch for bytes that are about to be overwritten.
  resumeFile.close();
  if (!deleteFile(resumePath_, code)) return fail(code, resumePath_);

  if (!folder_.empty() && !directoryExists(folder_)) {
    if (!createDirectories(folder_, code)) {
      log.error("", "failed to create a dir - %s on local disk.", folder_.c_str());
      return fail(code, folder_);
    }
    createdFolder_ = true;
  }
  if (!checkRoomFor(size)) return false;
  mayDeleteTemporary_ = !fileExists(temporaryPath_);
  if (!claimTemporaryFile(Missing::Create)) return false;
  if (mayDeleteTemporary_ && !createFile(temporaryPath_, code)) {
    log.error("", "failed to create a file on local disk at %s.", temporaryPath_.c_str());
    return fail(code, temporaryPath_);
  }
  if (!setFileSize(temporaryPath_, size, code)) {
    log.error("", "failed to extend the file size of %s upto %" PRIu64 ".", temporaryPath_.c_str(), size);
    discard(temporaryPath_);
    return fail(code, temporaryPath_);
  }
  return true;
}

bool OutputFiles::hasRoomFor(uint64_t size) {
  const std::lock_guard lock(mutex_);
  return checkRoomFor(size);
}

bool OutputFiles::createResumeFile(const ResumeHeaders& headers, uint32_t fullSegments) {
  fnx::Logger& log = getDLELogger();
  if (int code = 0; !createFile(resumePath_, code)) {
    log.error("", "failed to create a file (%s) on local disk.", resumePath_.c_str());
    return false;
  }
  if (!resumeFile.init(resumePath_)) {
    log.error("", "failed to init orvd file in write mode.");
    return false;
  }
  if (!resumeFile.writeORVDMetaInfoString()) log.error("", "Failed to write the meta information in the orvd file");
  if (!resumeFile.writeORVDMetaInfoString(headers, fullSegments)) {
    log.error("", "Failed to write the orvd headers in the file");
  }
  return true;
}

bool OutputFiles::openTemporaryFile() {
  if (file.init(temporaryPath_)) return true;
  getDLELogger().error("", "failed to init the file handle for the output file");
  const std::lock_guard lock(mutex_);
  return fail(file.getError().code, temporaryPath_);
}

void OutputFiles::close() {
  const std::lock_guard lock(mutex_);
  if (!file.close()) lostWrites_ = true;
  resumeFile.close();
}

bool OutputFiles::deleteResumeFile() {
  const std::lock_guard lock(mutex_);
  return !ownsNames_ || resumeFile.deleteMetaFile();
}

bool OutputFiles::holdsWholeBody() {
  const std::lock_guard lock(mutex_);
  return isWhole();
}

bool OutputFiles::renameToTarget(const std::string& newName) {
  const std::lock_guard lock(mutex_);
  if (!isWhole()) return false;
  const std::string target = targetPath(newName);
  if (int code = 0; !renameFile(target, temporaryPath_, code, existingTarget_)) {
    if (existingTarget_ == os::Existing::Replace || !fileExists(target)) return fail(code, temporaryPath_);
    return failForExistingTarget("Failed to rename the file as there is already another file with that name present");
  }
  ownsNames_ = false;
  return true;
}

bool OutputFiles::gunzipBesideTarget(const std::stop_token& stop, std::string& decodedPath) {
  const std::lock_guard lock(mutex_);
  if (!isWhole()) return false;
  const std::string target = targetPath();
  if (existingTarget_ == os::Existing::Keep && fileExists(target)) {
    discard(temporaryPath_);
    return failForExistingTarget("Failed to unzip the file as there is already another file with that name present");
  }
  if (!decompress(target, stop)) return false;
  getDLELogger().info("successfully unzipped the gzip response");
  decodedPath = decoded_->path();
  return true;
}

bool OutputFiles::placeDecoded() {
  const std::lock_guard lock(mutex_);
  if (!ownsNames_ || !decoded_) return false;
  const os::Status status = decoded_->commit(existingTarget_);
  decoded_.reset();
  if (!status) return fail(fileErrorCode(status), targetPath());
  discard(temporaryPath_);
  ownsNames_ = false;
  return true;
}

bool OutputFiles::keepTarget() {
  const std::lock_guard lock(mutex_);
  if (!ownsNames_) return false;
  discard(temporaryPath_);
  const std::string target = targetPath();
  if (!os::isRegularFile(target)) return failForMissingCopy(target);
  ownsNames_ = false;
  return true;
}

bool OutputFiles::refuse(const std::string& path) {
  const std::lock_guard lock(mutex_);
  getDLELogger().error("", "The client has refused the file at %s", path.c_str());
  decoded_.reset();
  if (std::exchange(ownsNames_, false)) discard(temporaryPath_);
  client_.setLastError(DLEErrorManager::refusedFile(path));
  return false;
}

void OutputFiles::cleanupOutput() {
  const std::lock_guard lock(mutex_);
  if (!std::exchange(ownsNames_, false) || !claim_.take(temporaryPath_, Missing::Ignore)) return;
  fnx::Logger& log = getDLELogger();
  log.info("cleaning the output file");
  if (int code = 0; mayDeleteTemporary_ && !deleteFile(temporaryPath_, code)) {
    log.error("", "failed to delete the output file - %s", temporaryPath_.c_str());
  }
  if (!resumeFile.deleteMetaFile()) log.warn("", "[WARN] failed to delete the orvd file");
  claim_.release();
  // Only when it is empty: others may have put files there since.
  if (createdFolder_ && !os::removeItem(folder_)) {
    log.info("failed to clean up the created output directory - %s", folder_.c_str());
  }
}

void OutputFiles::release() {
  const std::lock_guard lock(mutex_);
  decoded_.reset();
  claim_.release();
}

std::string OutputFiles::targetPath(const std::string& newName) const {
  return folder_ + (newName.empty() ? fileName_ : newName);
}

bool OutputFiles::claimTemporaryFile(Missing missing) {
  if (claim_.take(temporaryPath_, missing)) return true;
  getDLELogger().error("", "Another download is using the file %s", temporaryPath_.c_str());
  ownsNames_ = false;
  return fail(FileErrorCode::kOther, temporaryPath_);
}

// Where the file system sets no space aside, a sparse file would take any length that a server announces, and the plan
// of its segments would grow with it.
bool OutputFiles::checkRoomFor(uint64_t size) {
  const auto existing = os::fileInfo(temporaryPath_);
  const uint64_t held = existing ? existing->allocated : 0;
  if (size <= held || fitsOnDisk(folder_.empty() ? "." : folder_, size - held)) return true;
  getDLELogger().error("", "failed to extend the file size of %s upto %" PRIu64 ".", temporaryPath_.c_str(), size);
  return fail(FileErrorCode::kDiskFull, temporaryPath_);
}

bool OutputFiles::isWhole() { return ownsNames_ && (!lostWrites_ || fail(file.getError().code, temporaryPath_)); }

bool OutputFiles::decompress(const std::string& target, const std::stop_token& stop) {
  const auto source = os::Descriptor::openRegular(temporaryPath_, O_RDONLY);
  if (!source) return fail(fileErrorCode(source), temporaryPath_);
  auto destination = os::AtomicFile::create(target);
  if (!destination) return fail(fileErrorCode(destination), target);

  os::Status status;
  std::string block(kDecompressionBlock, '\0');
  const auto read = [&] {
    const auto count = source->read(block.data(), block.size());
    if (!count) status = os::Error{count.error()};
    return std::string_view(block.data(), count.valueOr(0));
  };
  const auto write = [&](std::string_view bytes) {
    if (status) status = stop.stop_requested() ? os::Error{ECANCELED} : destination->descriptor().write(bytes);
    return static_cast<bool>(status);
  };
  if (!gzip::decode(read, write, gzip::Members::All) && status) return failForDamagedData();
  if (!status) return fail(fileErrorCode(status), target);
  decoded_.emplace(std::move(*destination));
  return true;
}

bool OutputFiles::fail(int code, const std::string& path) {
  ErrorStruct error;
  DLEErrorManager::fileSystemError(code, error, path);
  client_.setLastError(error);
  return false;
}

bool OutputFiles::failForExistingTarget(const char* message) {
  client_.setLastError({.errorType = DLEErrorType::kTargetExists, .errorMessage = message});
  return false;
}

bool OutputFiles::failForMissingCopy(const std::string& target) {
  getDLELogger().error("", "The server has confirmed a copy of the file that is not at %s", target.c_str());
  client_.setLastError({.errorType = DLEErrorType::kHttpFailure,
                        .errorCode = kStatusNotModified,
                        .errorMessage = "The server has confirmed a copy of the file that is not there: " + target,
                        .recoverable = false,
                        .errorCategory = ErrorAction::Fatal});
  return false;
}

bool OutputFiles::failForDamagedData() {
  constexpr const char* kMessage = "Failed in Unzipping the gzipped http response";
  getDLELogger().error("", kMessage);
  discard(temporaryPath_);
  client_.setLastError({.errorType = DLEErrorType::kInvalidContent,
                        .errorMessage = kMessage,
                        .recoverable = false,
                        .errorCategory = ErrorAction::Fatal});
  return false;
}

}  // namespace miravel::dle
