#include "download/jobs/job_queues.h"

#include <utility>

namespace miravel::dle {
namespace {

constexpr size_t indexOf(QueueKind kind) { return static_cast<size_t>(kind); }

}  // namespace

void JobPoolContainer::enqueueJob(std::unique_ptr<BaseJob> job, QueueKind kind) { insert(std::move(job), kind, false); }

void JobPoolContainer::enqueueJobAtFront(std::unique_ptr<BaseJob> job, QueueKind kind) {
  insert(std::move(job), kind, true);
}

void JobPoolContainer::insert(std::unique_ptr<BaseJob> job, QueueKind kind, bool atFront) {
  Queue& queue = queues_[indexOf(kind)];
  job->markQueued();
  {
    const std::lock_guard lock(queue.mutex);
    queue.jobs.insert(atFront ? queue.jobs.begin() : queue.jobs.end(), std::move(job));
  }
  // All of them: the one that notify_one picks may be about to pause.
  queue.filled.notify_all();
}

std::unique_ptr<BaseJob> JobPoolContainer::popNextJob(QueueKind kind, const std::stop_token& stop) {
  Queue& queue = queues_[indexOf(kind)];
  std::unique_lock lock(queue.mutex);
  queue.filled.wait(lock, stop, [&] { return !queue.jobs.empty(); });
  if (stop.stop_requested()) return nullptr;

  std::unique_ptr<BaseJob> job = std::move(queue.jobs.front());
  queue.jobs.pop_front();
  return job;
}

uint32_t JobPoolContainer::count(QueueKind kind) const {
  const Queue& queue = queues_[indexOf(kind)];
  const std::lock_guard lock(queue.mutex);
  return static_cast<uint32_t>(queue.jobs.size());
}

uint32_t JobPoolContainer::clear(QueueKind kind) {
  Queue& queue = queues_[indexOf(kind)];
  const std::lock_guard lock(queue.mutex);
  const auto dropped = static_cast<uint32_t>(queue.jobs.size());
  queue.jobs.clear();
  return dropped;
}

void JobPoolContainer::clear() {
  clear(QueueKind::Download);
  clear(QueueKind::Serialization);
}

}  // namespace miravel::dle
