#include "download/file_downloader.h"

#include <exception>
#include <functional>
#include <utility>

#include "download/logger.h"
#include "download/manager/download_manager.h"

namespace miravel {

using Manager = dle::FileDownloadManager;

// The call has a reference of its own to the manager, since a callback may destroy the handle in the middle of it.
template <typename Operation, typename... Arguments>
dle_status FileDownloader::forward(Operation operation, Arguments&&... arguments) const noexcept {
  try {
    std::unique_lock lock(mutex_);
    const std::shared_ptr<Manager> manager = manager_;
    lock.unlock();
    return std::invoke(operation, *manager, std::forward<Arguments>(arguments)...);
  } catch (const std::exception&) {
    return DLE_FAILURE;
  }
}

FileDownloader::FileDownloader() : manager_(std::make_shared<Manager>()) {}

FileDownloader::~FileDownloader() { close(); }

dle_status FileDownloader::init(const DLEParamStruct& request) {
  try {
    const std::lock_guard lock(mutex_);
    if (manager_->isClosed()) manager_ = manager_->successor();
  } catch (const std::exception&) {
    return DLE_FAILURE;
  }
  return forward(&Manager::init, request);
}

dle_status FileDownloader::addIntercept(IDleIntercept::InterceptType type, IDleIntercept* intercept) {
  return forward(&Manager::addIntercept, type, intercept);
}

dle_status FileDownloader::setPreference(const DLEPrefStruct& prefs) { return forward(&Manager::setPreference, prefs); }

dle_status FileDownloader::setCookieFromURL(const std::string& url) { return forward(&Manager::setCookieFromURL, url); }

dle_status FileDownloader::getFileSize(uint64_t& size, bool& supportsRanges) {
  return forward(&Manager::getFileSize, size, supportsRanges);
}

dle_status FileDownloader::startDownload() { return forward(&Manager::startDownload); }
dle_status FileDownloader::pauseDownload() { return forward(&Manager::pauseDownload); }
dle_status FileDownloader::resumeDownload() { return forward(&Manager::resumeDownload); }
dle_status FileDownloader::stopDownload() { return forward(&Manager::stopDownload); }
dle_status FileDownloader::cleanupDownload() { return forward(&Manager::cleanupDownload); }
dle_status FileDownloader::close() { return forward(&Manager::close); }

dle_status FileDownloader::getStatus(DLEProgressStruct& progress) const {
  return forward(&Manager::getStatus, progress);
}

dle_status FileDownloader::getLastError(ErrorStruct& error) const { return forward(&Manager::getLastError, error); }

dle_status FileDownloader::getETag(std::string& entityTag) { return forward(&Manager::getETag, entityTag); }

dle_status createFileDownloader(const DLELibRef* library, std::shared_ptr<FileDownloader>& downloader) {
  if (!library) {
    dle::getDLELogger().warn("", "createFileDownloader: invalid param");
    return DLE_INVALID_PARAM;
  }
  if (downloader) return DLE_ALREADY_DONE;
  try {
    downloader = std::make_shared<FileDownloader>();
    return DLE_SUCCESS;
  } catch (const std::exception&) {
    dle::getDLELogger().warn("", "failed to create file downloader");
    return DLE_FAILURE;
  }
}

dle_status closeFileDownloader(std::shared_ptr<FileDownloader>& downloader) {
  if (!downloader) {
    dle::getDLELogger().warn("", "closeFileDownloader: invalid param");
    return DLE_INVALID_PARAM;
  }
  const dle_status status = downloader->close();
  downloader.reset();
  return status;
}

}  // namespace miravel
