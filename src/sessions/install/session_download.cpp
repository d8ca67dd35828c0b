#include "sessions/install/session_download.h"

#include <utility>

#include "messaging/reply.h"
#include "os/paths.h"
#include "platform/files.h"
#include "sessions/install/download_documents.h"

namespace miravel {
namespace {

// A whole file gets the name that was asked for, in place of the file that has it. A download that asks the server
// whether that file has changed leaves it to the engine, which replaces it only with a complete file, and keeps it when
// the server confirms it.
void claimTarget(downloadRelatedData& data) {
  DLEParamStruct& request = data.request;
  request.localFileName = os::lastComponent(request.localFileName);
  if (data.wantsEntityTag) return;
  if (!request.localFileName.empty()) {
    utilDeleteFileIfExitsAtPath(os::joinPath(request.localFilePath, request.localFileName));
  }
  getNextavailableFileName(request.localFilePath, request.localFileName);
}

}  // namespace

ProcessMessageOutput SessionDownload::prepareNewDownload(const Arguments& args) {
  if (session_.isClosing()) return reply::success();
  downloadRelatedData data = nextRequest();
  std::shared_ptr<Transfer> transfer;
  if (data.constructDLEParamaters(args)) {
    getNextavailableFileName(data.request.localFilePath, data.request.localFileName);
    transfer = begin(std::move(data));
  }

  std::string error = reply::kFatalError;
  if (!transfer || !transfer->prepareNewDownload(error, true)) {
    sendError(error);
    return reply::error();
  }
  transfer->sendPreparedNotificationToUI();
  return reply::success();
}

ProcessMessageOutput SessionDownload::startDownload() {
  session_.logger().debug("startDownload: Going to start the download...");
  const auto transfer = current();
  std::string error;
  if (!transfer) {
    const bool initiated = !session_.tempFolder().empty();
    sendError(
        Transfer::refuseStart(session_, initiated ? SessionDownloadState::Ready : SessionDownloadState::NotInitiated));
  } else if (!transfer->startDownload(error)) {
    sendError(error);
  }
  return reply::success();
}

ProcessMessageOutput SessionDownload::pauseCurrentDownload() {
  const auto transfer = current();
  return transfer ? transfer->pause() : newAppletString(kInvalidDownloadState);
}

ProcessMessageOutput SessionDownload::resumeCurrentDownload() {
  const auto transfer = current();
  return transfer ? transfer->resume() : newAppletString(kInvalidDownloadState);
}

ProcessMessageOutput SessionDownload::cancelCurrentDownload() {
  session_.logger().debug("cancelCurrentDownload: Going to cancel the download");
  const auto transfer = current();
  return transfer ? transfer->cancel() : newAppletString(kInvalidDownloadState);
}

ProcessMessageOutput SessionDownload::setPreference(const Arguments& args) {
  std::unique_lock lock(mutex_);
  data_.constructSessionPreferences(args, &data_.sessionPreferences);
  const DLEPrefStruct prefs = data_.sessionPreferences;
  const auto transfer = current_;
  lock.unlock();
  return transfer ? transfer->setPreference(prefs) : newAppletString(kInvalidDownloadState);
}

ProcessMessageOutput SessionDownload::downloadCompleteFile(const Arguments& args) {
  std::string error = reply::kFatalError;
  const auto transfer = beginWholeFile(args);
  const bool complete = transfer && transfer->isDownloadWorkCompleted(error);
  if (complete) {
    transfer->sendProgressNotificationToUI(true);
  } else {
    if (transfer) transfer->discard();
    sendError(error);
  }
  end(transfer);
  return complete ? reply::success() : error;
}

ProcessMessageOutput SessionDownload::downloadCompleteFileSync(const Arguments& args) {
  const auto transfer = beginWholeFile(args);
  if (!transfer) return reply::fatalError();
  std::string error;
  if (!transfer->isDownloadWorkCompleted(error)) {
    transfer->discard();
    return error;
  }
  end(transfer);
  return reply::success();
}

bool SessionDownload::downloadToTempFolder(const Arguments& args, const std::string& url, const std::string& name,
                                           std::string& error) {
  downloadRelatedData data = nextRequest();
  data.constructOwnRequest(args, url, session_.tempFolder(), name);
  claimTarget(data);
  return begin(std::move(data))->isDownloadWorkCompleted(error);
}

void SessionDownload::closeCurrentDownload() { end(current()); }

// A preparation may be waiting for a silent server. It has no threads yet, so closing it does not block.
void SessionDownload::onClosing() {
  if (const auto transfer = current(); transfer && transfer->state() < SessionDownloadState::Prepared)
    transfer->close();
}

void SessionDownload::sendError(const std::string& xml) { session_.sendAsyncMessageToUI("DownloadError", xml, false); }

downloadRelatedData SessionDownload::nextRequest() {
  closeCurrentDownload();
  const std::lock_guard lock(mutex_);
  return data_;
}

std::shared_ptr<Transfer> SessionDownload::beginWholeFile(const Arguments& args) {
  downloadRelatedData data = nextRequest();
  if (!data.constructDLEParamaters(args) || session_.isClosing()) return nullptr;
  claimTarget(data);
  return begin(std::move(data));
}

std::shared_ptr<Transfer> SessionDownload::begin(downloadRelatedData data) {
  auto transfer = std::make_shared<Transfer>(session_, data);

  std::unique_lock lock(mutex_);
  data_ = std::move(data);
  const auto rival = std::exchange(current_, transfer);
  lock.unlock();
  if (rival) rival->close();
  return transfer;
}

void SessionDownload::end(const std::shared_ptr<Transfer>& transfer) {
  if (!transfer) return;
  // It stays current until it is closed, so that a request on another thread waits for that too.
  transfer->close();
  const std::lock_guard lock(mutex_);
  if (current_ == transfer) current_.reset();
}

std::shared_ptr<Transfer> SessionDownload::current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace miravel
