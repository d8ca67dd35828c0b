// One download of an install session, from its preparation to its close: the request, the engine's handle, and the
// answers to the engine's callbacks. The request never changes; a new one gets a new transfer.
//
// Whoever uses a transfer shares its ownership and keeps the session alive. Any thread may call, also from inside a
// notification; no lock is held across a call to the engine or the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "download/file_downloader.h"
#include "sessions/install/download_request.h"
#include "sessions/native_session.h"

namespace miravel {

enum class SessionDownloadState : uint32_t {
  NotInitiated,
  Ready,
  Initialized,
  InterceptsRegistered,
  PreferencesSet,
  CookieSet,
  Prepared,
  StartRequested,
  Started,  // Also while it is paused.
  Completed,
};

class Transfer final : public IDleIntercept {
 public:
  Transfer(NativeSession& session, downloadRelatedData data);
  ~Transfer() override { close(); }

  // These three leave the error document in `out` when they fail. Without `registerIntercepts` the engine's progress
  // and errors do not become notifications; segments are checked either way.
  bool prepareNewDownload(std::string& out, bool registerIntercepts);
  bool startDownload(std::string& out);
  // Prepares, starts, and waits for the whole file.
  bool isDownloadWorkCompleted(std::string& out);

  ProcessMessageOutput setPreference(const DLEPrefStruct& prefs);
  ProcessMessageOutput pause();
  ProcessMessageOutput resume();
  ProcessMessageOutput cancel();
  // Removes what a failed download has left, unless a close has set it aside for a later start.
  void discard();
  // Ends the download and keeps its partial files.
  void close();

  SessionDownloadState state() const { return state_; }
  void sendPreparedNotificationToUI();
  void sendProgressNotificationToUI(bool complete);

  // Logs why a download in this state cannot start, and gives the document that says so.
  static std::string refuseStart(NativeSession& session, SessionDownloadState state);

  int execute(InterceptType type, const void* data, unsigned int length) override;

 private:
  bool runPreparation(std::string& out, bool registerIntercepts);
  void addIntercepts(bool notifying);
  bool probeFileSize(std::string& out);
  bool hasExpectedLength(uint64_t length);
  bool awaitCompletion(std::string& out);
  void finishWholeFile();
  bool isAbandoned() const { return closed_ || session_.isClosing(); }

  int checkSegment(const DLESegmentStruct& segment);
  int checkLength(const std::string& path);
  void noteProgress(const DLEProgressStruct& progress);

  bool checkForQVRError(std::string& out, dle_status status);
  // The same, and logs `failure` with the status.
  bool succeeded(std::string& out, dle_status status, const std::string& failure);
  void getLastErrorXml(std::string& out);
  void getErrorXmlFromErrorPacket(std::string& out, const ErrorStruct& error);
  void handleAndSendQVRErrorToUI(const ErrorStruct& error);
  void notify(const char* name, const std::string& xml);
  DownloadFigures figures() const;

  NativeSession& session_;
  fnx::Logger& log_;
  const downloadRelatedData data_;
  std::shared_ptr<FileDownloader> downloader_;  // Null when the engine gave none. Never changes.
  const dle_status creationStatus_;

  std::atomic<SessionDownloadState> state_ = SessionDownloadState::Ready;
  std::atomic<bool> closed_ = false;
  std::atomic<uint32_t> ticksSinceNotification_ = 0;

  mutable std::mutex mutex_;
  DownloadFigures figures_;  // Guarded by mutex_.
};

}  // namespace miravel
