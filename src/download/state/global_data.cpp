#include "download/state/global_data.h"

#include <utility>

#include "download/jobs/download_job.h"
#include "download/logger.h"

namespace miravel::dle {

DownloadGlobalData::DownloadGlobalData(ClientLink& link, std::function<void()> onNothingPending)
    : client(link), output(link), onNothingPending_(std::move(onNothingPending)) {}

bool DownloadGlobalData::init(const DLEParamStruct& request) {
  DownloadPreferences working;
  if (!working.initFromRequest(request)) {
    client.setLastError(DLEErrorType::kInvalidParameter,
                        "Input parameter structure contains invalid values as preference");
    getDLELogger().warn("", "failed to init the pref of QVR");
    return false;
  }
  changePreferences([&](DownloadPreferences& prefs) { prefs = working; });
  proxies.create();
  initialized_ = true;
  return true;
}

void DownloadGlobalData::close() {
  initialized_ = false;
  output.close();
  jobs.clear();
  segments.clear();
}

std::shared_ptr<const DownloadPreferences> DownloadGlobalData::preferences() const {
  const std::lock_guard lock(mutex_);
  return preferences_;
}

void DownloadGlobalData::changePreferences(const std::function<void(DownloadPreferences&)>& change) {
  const std::lock_guard lock(mutex_);
  auto changed = std::make_shared<DownloadPreferences>(*preferences_);
  change(*changed);
  preferences_ = std::move(changed);
}

SavedAnswers DownloadGlobalData::savedAnswers() const {
  const std::lock_guard lock(mutex_);
  return answers_;
}

void DownloadGlobalData::saveAnswers(SavedAnswers answers) {
  const std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void DownloadGlobalData::createAndAddDownloadingJob(std::shared_ptr<DownloadSegment> segment, uint32_t bytesPresent,
                                                    bool atFront) {
  auto job = std::make_unique<DownloadJob>(*this, std::move(segment), bytesPresent);
  if (atFront) {
    jobs.enqueueJobAtFront(std::move(job), QueueKind::Download);
  } else {
    jobs.enqueueJob(std::move(job), QueueKind::Download);
  }
}

void DownloadGlobalData::createAndAddSerializationJob(const DownloadSegment& segment, Chunk chunk) {
  jobs.enqueueJob(std::make_unique<FileSerializerJob>(*this, segment, chunk), QueueKind::Serialization);
}

void DownloadGlobalData::beginStream() {
  if (!streamHasBegun_.exchange(true)) return;
  // Through the queue, so that it comes after a chunk that is being written right now.
  pending_ -= jobs.clear(QueueKind::Serialization);
  addPending();
  jobs.enqueueJob(std::make_unique<TruncateJob>(*this), QueueKind::Serialization);
}

void DownloadGlobalData::resetSingleStreamProgress() {
  if (plan_.singleStream && pending_ > 0) bytesDone = 0;
}

void DownloadGlobalData::finishPending() {
  if (--pending_ == 0) onNothingPending_();
}

}  // namespace miravel::dle
