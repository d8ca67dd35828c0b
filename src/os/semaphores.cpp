#include "os/semaphores.h"

#include <sys/ipc.h>
#include <sys/sem.h>

namespace miravel::os {
namespace {

constexpr int kOpenToAll = 0666;
// A set can vanish between any two calls, when its last user leaves. Each round that is lost that way is tried again.
constexpr int kRounds = 100;

// semctl's last argument, which the caller has to declare.
union ControlArgument {
  int value;
  void* pointer;
};

}  // namespace

Result<key_t> semaphoreKey(const std::string& path, int projectId) {
  errno = ENOENT;
  const key_t key = ftok(path.c_str(), projectId);
  if (key == -1) return lastError();
  return key;
}

Result<SemaphoreSet> SemaphoreSet::open(key_t key) {
  const int id = semget(key, 0, 0);
  if (id == -1) return lastError();
  return SemaphoreSet(id);
}

Result<SemaphoreSet> SemaphoreSet::openOrCreate(key_t key, Layout layout) {
  for (int round = 0; round < kRounds; ++round) {
    if (auto existing = open(key); existing.error() != ENOENT) return existing;

    const int id = semget(key, layout.count, IPC_CREAT | IPC_EXCL | kOpenToAll);
    if (id == -1 && errno == EEXIST) continue;
    if (id == -1) return lastError();

    const SemaphoreSet created(id);
    const Status filled = statusOf(semctl(id, layout.index, SETVAL, ControlArgument{.value = layout.value}));
    if (filled) return created;
    if (wasRemoved(filled)) continue;
    // Left as it is, the set would look taken for ever.
    created.remove();
    return Error{filled.error()};
  }
  return Error{EAGAIN};
}

Result<SemaphoreSet> SemaphoreSet::attach(key_t key, Layout layout, int userCount, Undo undo) {
  for (int round = 0; round < kRounds; ++round) {
    auto set = openOrCreate(key, layout);
    if (!set) return set;
    const Status counted = set->add(userCount, 1, Wait::No, undo);
    if (counted) return set;
    if (!wasRemoved(counted)) return Error{counted.error()};
  }
  return Error{EAGAIN};
}

Status SemaphoreSet::detach(int userCount, Undo undo) const {
  if (const Status status = add(userCount, -1, Wait::No, undo); !status) return status;
  if (value(userCount).valueOr(-1) != 0) return {};
  const Status removed = remove();
  return wasRemoved(removed) ? Status() : removed;
}

Status SemaphoreSet::add(int index, int amount, Wait wait, Undo undo) const {
  sembuf operation{
      .sem_num = static_cast<unsigned short>(index),
      .sem_op = static_cast<short>(amount),
      .sem_flg = static_cast<short>((wait == Wait::No ? IPC_NOWAIT : 0) | (undo == Undo::Yes ? SEM_UNDO : 0)),
  };
  return statusOf(retryInterrupted([&] { return semop(id_, &operation, 1); }));
}

Result<int> SemaphoreSet::value(int index) const {
  const int current = semctl(id_, index, GETVAL);
  if (current == -1) return lastError();
  return current;
}

Status SemaphoreSet::remove() const { return statusOf(semctl(id_, 0, IPC_RMID)); }

}  // namespace miravel::os
