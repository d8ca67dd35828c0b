#include "sessions/install/transfer.h"

#include <bit>

#include "download/url.h"
#include "foundation/logging/shared_log.h"
#include "messaging/reply.h"
#include "os/files.h"
#include "sessions/install/download_documents.h"
#include "sessions/vkm_global_data.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using State = SessionDownloadState;

constexpr auto kStatusPoll = 10ms;
constexpr uint32_t kTicksPerNotification = 26;
constexpr int kAnswerToNoData = -7;

// Reported like a segment that never passed its check.
ErrorStruct wrongLengthError() {
  constexpr int kCheckFailed = 417;
  return {.errorType = DLEErrorType::kInvalidContent, .errorCode = kCheckFailed, .errorCategory = ErrorAction::Fatal};
}

}  // namespace

Transfer::Transfer(NativeSession& session, downloadRelatedData data)
    : session_(session),
      log_(session.logger()),
      data_(std::move(data)),
      creationStatus_(createFileDownloader(VKMGlobalData::getInstance()->downloadEngine().get(), downloader_)) {}

bool Transfer::prepareNewDownload(std::string& out, bool registerIntercepts) {
  log_.debug("Going to prepare the download for current session");
  const bool prepared = runPreparation(out, registerIntercepts);
  if (isAbandoned()) {
    // A close that came before the engine's init had nothing to close.
    close();
    out = reply::kFatalError;
    return false;
  }
  if (!prepared) return false;
  state_ = State::Prepared;
  log_.debug("Current Session (%s) download is prepared now", session_.key().c_str());
  return true;
}

bool Transfer::runPreparation(std::string& out, bool registerIntercepts) {
  if (!succeeded(out, creationStatus_, "Failed to create the file downloader object. DLE error status is"))
    return false;

  const dle_status initialized = downloader_->init(data_.request);
  if (!succeeded(out, initialized, "Failed to init the file downloader object. DLE error status is")) return false;
  if (isAbandoned()) return false;
  state_ = State::Initialized;

  addIntercepts(registerIntercepts);
  state_ = State::InterceptsRegistered;

  if (!succeeded(out, downloader_->setPreference(data_.sessionPreferences),
                 "Failed to set the preferences in the file downloader object. DLE error status is")) {
    return false;
  }
  state_ = State::PreferencesSet;

  if (!data_.cookieURL.empty() && !succeeded(out, downloader_->setCookieFromURL(data_.cookieURL),
                                             "Failed to set the cookie of the URL (" +
                                                 dle::withoutPassword(data_.cookieURL) + "). DLE error status is")) {
    return false;
  }
  state_ = State::CookieSet;

  return data_.sessionPreferences.singleStream || probeFileSize(out);
}

void Transfer::addIntercepts(bool notifying) {
  if (notifying) {
    for (const auto type : {INTERCEPT_LOG_TEXT, INTERCEPT_PROGRESS, INTERCEPT_ERROR})
      downloader_->addIntercept(type, this);
  }
  if (data_.validator) {
    for (const auto type : {INTERCEPT_SEGMENT_RECEIVED, INTERCEPT_FILE_RECEIVED}) downloader_->addIntercept(type, this);
  }
}

bool Transfer::probeFileSize(std::string& out) {
  uint64_t size = 0;
  bool supportsRanges = true;
  if (!succeeded(out, downloader_->getFileSize(size, supportsRanges),
                 "Failed to get the file size for the file (" + dle::withoutPassword(data_.request.serverFilePath) +
                     "). DLE error status is")) {
    return false;
  }
  {
    const std::lock_guard lock(mutex_);
    figures_.fileSize = size;
  }
  if (size == 0 || hasExpectedLength(size)) return true;
  getErrorXmlFromErrorPacket(out, wrongLengthError());
  return false;
}

bool Transfer::hasExpectedLength(uint64_t length) {
  if (!data_.validator || length == data_.validator->getFileSize()) return true;
  log_.error(kNativeCode, "The download has %lu bytes, but its validation file describes %lu", length,
             data_.validator->getFileSize());
  return false;
}

bool Transfer::startDownload(std::string& out) {
  // The state is set first because the engine's threads may notify, and the host answer, before the start returns.
  State state = state_;
  const bool startable = state == State::Prepared || state == State::StartRequested;
  if (!startable || !state_.compare_exchange_strong(state, State::Started)) {
    out = refuseStart(session_, state);
    return false;
  }
  if (succeeded(out, downloader_->startDownload(), "startDownload: Failed to start the download. The DLE status is")) {
    return true;
  }
  state_ = State::StartRequested;
  if (isAbandoned()) out = reply::kFatalError;
  return false;
}

std::string Transfer::refuseStart(NativeSession& session, State state) {
  if (state == State::NotInitiated) {
    session.logger().warn("-1", "startDownload: Download session is not initiated yet...");
  } else {
    session.logger().warn(kNativeCode,
                          "startDownload for session(%s): Download state (%d) is not valid to start a download now",
                          session.key().c_str(), static_cast<int>(state));
  }
  return kInvalidDownloadState;
}

bool Transfer::isDownloadWorkCompleted(std::string& out) {
  return prepareNewDownload(out, false) && startDownload(out) && awaitCompletion(out);
}

bool Transfer::awaitCompletion(std::string& out) {
  DLEProgressStruct progress;
  // A download that was closed has no status, and one that was cancelled is idle.
  while (downloader_->getStatus(progress) == DLE_SUCCESS && progress.state != DownloadState::Idle) {
    if (progress.state == DownloadState::Completed) {
      finishWholeFile();
      return true;
    }
    if (progress.state == DownloadState::Paused || progress.state == DownloadState::FailedAtEnd ||
        progress.state == DownloadState::Fatal) {
      getLastErrorXml(out);
      return false;
    }
    if (session_.closing().waitFor(kStatusPoll)) break;
  }
  out = reply::kFatalError;
  return false;
}

void Transfer::finishWholeFile() {
  std::string entityTag;
  if (data_.wantsEntityTag) downloader_->getETag(entityTag);
  const std::lock_guard lock(mutex_);
  figures_.entityTag = std::move(entityTag);
}

ProcessMessageOutput Transfer::setPreference(const DLEPrefStruct& prefs) {
  if (!downloader_) return newAppletString(kInvalidDownloadState);
  std::string out = reply::kSuccess;
  succeeded(out, downloader_->setPreference(prefs),
            "setPreference: Failed to set the preferences to the current download. DLE error status is");
  return out;
}

ProcessMessageOutput Transfer::pause() {
  if (state_ != State::Started) return newAppletString(kInvalidDownloadState);
  std::string out = reply::kSuccess;
  succeeded(out, downloader_->pauseDownload(), "pauseCurrentDownload: Failed to pause the download. The DLE status is");
  return out;
}

ProcessMessageOutput Transfer::resume() {
  if (state_ != State::Started) return newAppletString(kInvalidDownloadState);
  std::string error;
  if (!succeeded(error, downloader_->resumeDownload(),
                 "resumeCurrentDownload: Failed to resume the download. The DLE status is")) {
    notify("DownloadError", error);
  }
  return reply::success();
}

ProcessMessageOutput Transfer::cancel() {
  if (!downloader_) return newAppletString(kInvalidDownloadState);
  std::string out = reply::kSuccess;
  if (state_ >= State::Prepared) {
    succeeded(out, downloader_->stopDownload(),
              "cancelCurrentDownload: Failed to cancel the download. The DLE status is");
  }
  return out;
}

void Transfer::discard() {
  if (!downloader_ || isAbandoned() || downloader_->stopDownload() == DLE_SUCCESS) return;
  log_.warn(kNativeCode, "FileDownload : Failed to cancell the download (it might not be running)");
  // After a close the files may belong to the next download.
  if (!closed_) downloader_->cleanupDownload();
}

void Transfer::close() {
  closed_ = true;
  if (auto handle = downloader_) closeFileDownloader(handle);
}

int Transfer::execute(InterceptType type, const void* data, unsigned int length) {
  if (!data || length == 0) return kAnswerToNoData;
  switch (type) {
    case INTERCEPT_LOG_TEXT:
      log_.info("%.*s", static_cast<int>(length), static_cast<const char*>(data));
      break;
    case INTERCEPT_SEGMENT_RECEIVED:
      return checkSegment(*static_cast<const DLESegmentStruct*>(data));
    case INTERCEPT_FILE_RECEIVED:
      return checkLength({static_cast<const char*>(data), length});
    case INTERCEPT_ERROR:
      handleAndSendQVRErrorToUI(*static_cast<const ErrorStruct*>(data));
      break;
    case INTERCEPT_PROGRESS:
      noteProgress(*static_cast<const DLEProgressStruct*>(data));
      break;
    default:
      break;
  }
  return 0;
}

int Transfer::checkSegment(const DLESegmentStruct& segment) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(segment.data);
  if (!data_.validator || data_.validator->isSegmentValid(bytes, segment.size, segment.segmentIndex)) return 0;
  log_.error(kNativeCode, "Checksum validation failed for segment %d", static_cast<int>(segment.segmentIndex));
  return kEndDispatch;
}

// A body that ends early, between two segments, has passed every check. Refused, it never takes the place of the
// host's copy, and a copy that the server confirmed stays whatever its length.
int Transfer::checkLength(const std::string& path) {
  const auto file = os::fileInfo(path);
  return hasExpectedLength(file ? file->size : 0) ? 0 : kEndDispatch;
}

void Transfer::noteProgress(const DLEProgressStruct& progress) {
  {
    const std::lock_guard lock(mutex_);
    figures_.bytesDownloaded = progress.bytesDone;
    figures_.speed = std::bit_cast<float>(progress.reserved);
  }
  if (progress.state == DownloadState::Running && ++ticksSinceNotification_ == kTicksPerNotification) {
    ticksSinceNotification_ = 0;
    sendProgressNotificationToUI(false);
  } else if (progress.state == DownloadState::Completed) {
    state_ = State::Completed;
    sendProgressNotificationToUI(true);
  }
}

bool Transfer::checkForQVRError(std::string& out, dle_status status) {
  switch (status) {
    case DLE_SUCCESS:
    case DLE_ALREADY_DONE:
      return true;
    case DLE_INVALID_STATE:
      log_.warn(kNativeCode, "Download is not running and hence no need to pause");
      return true;
    case DLE_DOWNLOAD_RUNNING:
      log_.warn(kNativeCode, "Download is not paused and hence no need to resume");
      return true;
    default:
      getLastErrorXml(out);
      return false;
  }
}

bool Transfer::succeeded(std::string& out, dle_status status, const std::string& failure) {
  if (checkForQVRError(out, status)) return true;
  log_.error(kNativeCode, "%s %d", failure.c_str(), status);
  return false;
}

void Transfer::getLastErrorXml(std::string& out) {
  ErrorStruct error;
  if (downloader_) downloader_->getLastError(error);
  getErrorXmlFromErrorPacket(out, error);
}

void Transfer::getErrorXmlFromErrorPacket(std::string& out, const ErrorStruct& error) {
  if (!isRecoverable(error)) {
    log_.warn(kNativeCode, "Some Error has come during download operation with Error type - %d, and Error Code - %d",
              error.errorType, error.errorCode);
  }
  out = downloadErrorXml(session_.key(), error, data_.request, figures().fileSize);
}

void Transfer::handleAndSendQVRErrorToUI(const ErrorStruct& error) {
  std::string xml;
  getErrorXmlFromErrorPacket(xml, error);
  notify("DownloadError", xml);
}

void Transfer::sendPreparedNotificationToUI() {
  notify("DowloadPrepared", downloadPreparedXml(session_.key(), data_.request, figures().fileSize));
}

void Transfer::sendProgressNotificationToUI(bool complete) {
  notify("DownloadProgress", downloadProgressXml(session_.key(), figures(), complete, data_.wantsEntityTag));
}

// The engine's threads own neither the session nor this transfer, and the host may close both before it returns. A
// callback therefore notifies last.
void Transfer::notify(const char* name, const std::string& xml) { session_.sendAsyncMessageToUI(name, xml, false); }

DownloadFigures Transfer::figures() const {
  const std::lock_guard lock(mutex_);
  return figures_;
}

}  // namespace miravel
