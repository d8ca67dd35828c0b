// The engine behind a FileDownloader, from one initialisation to its close. The operations and their rules for threads
// are those of file_downloader.h.
//
// A client that ends a running download joins no worker. It only tells the threads to end and closes the files; the
// monitor, which keeps the manager alive, joins the others on its way out, and the client waits for the monitor unless
// it is inside a callback. So no two threads ever wait for each other, whoever ends the download.
//
// Locks, in the order they are taken: operationMutex_, stateMutex_, the pool's, a worker's. No thread that may be
// inside a callback is waited for under any of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "download/jobs/worker_pool.h"
#include "download/jobs/worker_thread.h"
#include "download/locking.h"
#include "download/manager/adaptive_controller.h"
#include "download/state/global_data.h"
#include "os/clock.h"
#include "os/thread.h"

namespace miravel::dle {

class FileDownloadManager : public std::enable_shared_from_this<FileDownloadManager> {
 public:
  explicit FileDownloadManager(std::shared_ptr<ClientLink> client = std::make_shared<ClientLink>());

  // A closed manager is not used again, since its threads may still be on their way out. The next download gets a
  // successor, with the same callbacks and last error.
  bool isClosed() const { return life_ == Life::Closed; }
  std::shared_ptr<FileDownloadManager> successor() const { return std::make_shared<FileDownloadManager>(client_); }

  // download_manager.cpp
  dle_status init(const DLEParamStruct& request);
  dle_status addIntercept(IDleIntercept::InterceptType type, IDleIntercept* intercept);
  dle_status setPreference(const DLEPrefStruct& prefs);
  dle_status pauseDownload();
  dle_status resumeDownload();
  dle_status stopDownload();
  dle_status cleanupDownload();
  dle_status close();
  dle_status getStatus(DLEProgressStruct& progress) const;
  dle_status getLastError(ErrorStruct& error) const;

  // server_queries.cpp
  dle_status setCookieFromURL(const std::string& url);
  dle_status getFileSize(uint64_t& size, bool& supportsRanges);
  dle_status getETag(std::string& entityTag);

  // start.cpp
  dle_status startDownload();

 private:
  enum class Life { New, Initialized, Closed };
  enum class Ending { Stop, Cleanup, Close };
  using State = DownloadState;

  static bool isPausedOrPausing(State state) { return state == State::Paused || state == State::PauseRequested; }
  static bool isUnderWay(State state) { return state == State::Running || isPausedOrPausing(state); }
  bool isInitialized() const { return life_ == Life::Initialized; }

  // download_manager.cpp
  dle_status refuseUninitialized();
  dle_status refuseRunning(dle_status status);
  std::stop_token cancellation() const;
  bool changeState(State from, State to);
  bool changeStateUnlessStopped(State state, const std::stop_token& stop);
  void setState(State state);  // Expects stateMutex_ to be held.
  bool requestPause();
  void waitUntilPaused();
  void resumeThreads();  // Expects stateMutex_ to be held.
  bool cancelWaits();
  dle_status shutdown(Ending ending);
  void stopAllThreads();

  // server_queries.cpp
  std::optional<std::string> fetchETAGValueFromServer(const std::stop_token& stop);
  dle_status confirmEntityTag();
  bool entityTagChanged(const std::stop_token& stop);

  // start.cpp
  dle_status prepareAndLaunch(const std::stop_token& stop);
  bool planJobs(const std::stop_token& stop);
  bool planSegments();
  bool planSingleStream();
  bool resumeSegmentsFromDisk(const std::stop_token& stop);
  std::shared_ptr<DownloadSegment> createSegment(uint32_t index);
  dle_status launchThreads(const std::stop_token& stop);
  bool runThisThread(const std::stop_token& stop);

  // monitor.cpp. `stop` is requested when a client stops or closes the download.
  void monitorThreadProc(const std::stop_token& stop);
  void runTicks(const std::stop_token& stop);
  bool waitForTick();
  void supervise(uint32_t tick, const std::stop_token& stop);
  void complete(const std::stop_token& stop);
  bool moveIntoPlace(const std::stop_token& stop);
  bool isAccepted(const std::string& path, const std::stop_token& stop);
  void reportProgress(const std::stop_token& stop);
  void reportStatistics(const std::stop_token& stop);
  void adaptiveStep(const std::stop_token& stop);

  // error_handling.cpp, also on the monitor thread.
  void handleErrors(const std::stop_token& stop);
  void pauseForError(const ErrorStruct& error, DLEErrorKind kind, const std::stop_token& stop);
  void backOff(const ErrorStruct& error);
  void giveUp(ErrorStruct error, const std::stop_token& stop);
  void checkHungThreads();

  const std::shared_ptr<ClientLink> client_;
  DownloadGlobalData data_;

  // Held by the client operations that ask the server or change the files. Recursive, since some of them call back.
  // Guards this section; the atomics may be read without it.
  std::recursive_mutex operationMutex_;
  std::atomic<Life> life_ = Life::New;
  std::atomic<bool> starting_ = false;
  bool hasRun_ = false;  // A start got past its preparation.

  mutable DLEMutex stateMutex_;  // Guards this section; state_ may be read without it.
  std::condition_variable changed_;
  std::atomic<State> state_ = State::Idle;
  uint64_t stateChanges_ = 0;
  std::stop_source cancel_;

  // The monitor's own.
  os::Clock::time_point startTime_;
  AdaptiveController controller_;
  uint32_t adaptiveSteps_ = 0;
  uint32_t deadConnections_ = 0;

  WorkerThread serializer_;
  WorkerThreadPool pool_;
  DLEMutex monitorMutex_;
  os::Thread monitor_;  // Guarded by monitorMutex_.
};

}  // namespace miravel::dle
