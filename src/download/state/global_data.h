// What the threads of one download share, from its initialisation to its close. Each public member guards itself. The
// start-up runs on one thread at a time, before the download has threads of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "download/http/http_downloader.h"
#include "download/http/proxy_manager.h"
#include "download/jobs/job_queues.h"
#include "download/jobs/segments.h"
#include "download/jobs/serializer_jobs.h"
#include "download/locking.h"
#include "download/preferences.h"
#include "download/state/activity.h"
#include "download/state/client_link.h"
#include "download/state/error_reports.h"
#include "download/state/output_files.h"

namespace miravel::dle {

// What the start-up has settled. Preferences that are set later do not change it.
struct DownloadPlan {
  RemoteFile file;
  uint64_t filePartStart = 0;
  uint64_t bytesToDownload = 0;  // 0 when unknown.
  uint32_t segmentSize = 0;
  bool singleStream = false;
  bool singleStreamByPreference = false;
  bool keepsRecords = false;

  uint64_t fullSegments() const { return bytesToDownload / segmentSize; }
  uint64_t fileOffsetOf(const DownloadSegment& segment) const { return segment.start - filePartStart; }
};

struct SavedAnswers {
  std::optional<std::string> entityTag;  // None until the server was asked.
  std::string contentEncoding;
  bool notModified = false;  // The single stream was answered that the client's copy is current.
};

class DownloadGlobalData {
 public:
  struct Probe {
    RemoteFile file;
    bool supportsRanges;
    bool rangeTestWasCutOff = false;  // By a failure that says nothing about ranges.
  };

  // `onNothingPending` is called on the thread that finishes the last segment.
  DownloadGlobalData(ClientLink& link, std::function<void()> onNothingPending);

  bool init(const DLEParamStruct& request);
  // Closes the files, and drops the jobs and the segments. The start-up is refused from then on.
  void close();

  // The start-up. The probe asks the server only until it has an answer.
  std::optional<Probe> getRemoteFileSize(const std::stop_token& stop);
  bool initializeFileDownload(const std::stop_token& stop);
  const DownloadPlan& plan() const { return plan_; }

  std::shared_ptr<const DownloadPreferences> preferences() const;
  void changePreferences(const std::function<void(DownloadPreferences&)>& change);
  SavedAnswers savedAnswers() const;
  void saveAnswers(SavedAnswers answers);

  void createAndAddDownloadingJob(std::shared_ptr<DownloadSegment> segment, uint32_t bytesPresent, bool atFront);
  void createAndAddSerializationJob(const DownloadSegment& segment, Chunk chunk);
  // Before each attempt at a single stream: whatever an earlier one has queued or written goes.
  void beginStream();
  void resetSingleStreamProgress();

  // The download is complete when nothing is pending: no segment, and in single-stream mode not the stream itself.
  uint32_t pendingCount() const { return pending_; }
  void setPendingCount(uint32_t count) { pending_ = count; }
  void addPending() { ++pending_; }
  void finishPending();

  ClientLink& client;
  ProxyManagerWrapper proxies;
  ErrorReports errors;
  ActivityTable activity;
  OutputFiles output;
  SegmentPool segments;
  JobPoolContainer jobs;
  std::atomic<uint64_t> bytesDone = 0;
  std::atomic<bool> streamIsQueuedAgain = false;

 private:
  bool chooseMode(const std::stop_token& stop);
  void applyRetryPreferences();
  bool validateFilePart();
  bool prepareOutput();
  bool canResume();
  ResumeHeaders buildResumeHeaders() const;
  bool compareResumeHeaders(ResumeHeaders stored) const;

  const std::function<void()> onNothingPending_;
  std::atomic<bool> initialized_ = false;
  std::atomic<uint32_t> pending_ = 0;
  std::atomic<bool> streamHasBegun_ = false;
  std::optional<Probe> probe_;
  DownloadPlan plan_;

  mutable DLEMutex mutex_;  // Guards the rest.
  std::shared_ptr<const DownloadPreferences> preferences_ = std::make_shared<DownloadPreferences>();
  SavedAnswers answers_;
};

}  // namespace miravel::dle
