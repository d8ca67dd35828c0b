// FileDownloadManager: the questions to the server that are asked on the caller's thread.
#include "download/http/probe_retry.h"
#include "download/logger.h"
#include "download/manager/download_manager.h"

namespace miravel::dle {

dle_status FileDownloadManager::setCookieFromURL(const std::string& url) {
  if (!isInitialized()) return refuseUninitialized();
  if (state_ == State::Running) return refuseRunning(DLE_DOWNLOAD_RUNNING);
  if (url.empty()) {
    client_->setLastError(DLEErrorType::kInvalidParameter,
                          "cookie target url is empty. So, cannot set cookie from this url");
    return DLE_INVALID_PARAM;
  }

  const std::stop_token stop = cancellation();
  os::HttpClient connection;
  HTTPDownloader http(connection, data_.proxies, data_.preferences(), stop);
  ProbeRetry retry;
  while (!http.setCookieFromURL(url)) {
    if (!retry.mayPass(http.getError())) {
      client_->setLastError(retry.error());
      getDLELogger().error("", "failed to init the http downloader to set cookie");
      return DLE_OPERATION_FAILED;
    }
    getDLELogger().info(
        "some intermittent error while setting cookie. Retrying now. Error code is %d and error type is %d",
        retry.error().errorCode, retry.error().errorType);
    ProbeRetry::pause(stop);
  }
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::getFileSize(uint64_t& size, bool& supportsRanges) {
  const std::lock_guard operation(operationMutex_);
  if (!isInitialized()) return DLE_NOT_INITIALIZED;
  // Once the download has begun, what it goes by is the answer.
  const std::optional<DownloadGlobalData::Probe> probe =
      hasRun_ ? DownloadGlobalData::Probe{data_.plan().file, !data_.plan().singleStream}
              : data_.getRemoteFileSize(cancellation());
  if (!probe) return DLE_OPERATION_FAILED;
  size = probe->file.size;
  supportsRanges = probe->supportsRanges;
  return DLE_SUCCESS;
}

dle_status FileDownloadManager::getETag(std::string& entityTag) {
  const std::lock_guard operation(operationMutex_);
  if (!isInitialized()) return DLE_ETAG_NOT_READY;
  std::optional<std::string> tag = data_.savedAnswers().entityTag;
  if (!tag) tag = fetchETAGValueFromServer(cancellation());
  if (!tag) return DLE_OPERATION_FAILED;
  entityTag = *tag;
  return DLE_SUCCESS;
}

std::optional<std::string> FileDownloadManager::fetchETAGValueFromServer(const std::stop_token& stop) {
  const auto prefs = data_.preferences();
  os::HttpClient connection;
  HTTPDownloader http(connection, data_.proxies, prefs, stop);
  const auto fail = [&](const char* reason) {
    getDLELogger().error("", "fetchETAGValueFromServer: %s", reason);
    client_->setLastError(data_.errors.classify(http.getError()));
    return std::nullopt;
  };
  if (!http.createAndSendRequest(prefs->server.path)) {
    return fail("failed to create and send the new request to get the ETAG value");
  }
  // The tag of an error page says nothing about the file.
  std::string tag = http.getError().kind == DLEErrorKind::None ? http.getResponseHeaderValue("ETag") : "";
  if (tag.empty()) return fail("failed to get the ETAG value from the head request");
  return tag;
}

// Before a resume.
dle_status FileDownloadManager::confirmEntityTag() {
  const std::string saved = data_.savedAnswers().entityTag.value_or("");
  if (saved.empty()) return DLE_SUCCESS;
  const std::optional<std::string> current = fetchETAGValueFromServer(cancellation());
  if (!current) return DLE_OPERATION_FAILED;
  if (*current == saved) return DLE_SUCCESS;

  getDLELogger().info(
      "The new ETAG (%s) is different from the previous ETAG value (%s). So, the current download is invalid.",
      current->c_str(), saved.c_str());
  client_->setLastError(
      {.errorType = DLEErrorType::kFileChanged,
       .errorMessage = "The file has changed on the server. Please close this workflow and try again.",
       .errorCategory = ErrorAction::FileChanged});
  return DLE_FILE_CHANGED;
}

bool FileDownloadManager::entityTagChanged(const std::stop_token& stop) {
  const std::optional<std::string> current = fetchETAGValueFromServer(stop);
  return current && current != data_.savedAnswers().entityTag;
}

}  // namespace miravel::dle
