// The registry of managers. It is the only user of GetMessageManager, and lies apart so that a program can use the rest
// of this folder without defining that.
#include <utility>

#include "foundation/utils/string_utils.h"
#include "messaging/process_message_manager.h"

namespace miravel {

ProcessMessageManager* ProcessMessageManager::getInstance(const std::string& id, bool create) {
  std::unique_lock lock(mInstances.mutex);
  if (const auto entry = mInstances.byId.find(id); entry != mInstances.byId.end()) return entry->second.get();
  if (!create) return nullptr;

  lock.unlock();
  auto manager = GetMessageManager()->createNewInstance();
  if (!manager) return nullptr;
  lock.lock();

  std::string key = id;
  if (key.empty() && !StringUtils::GUIDString(key)) key = std::to_string(mInstances.byId.size());
  manager->identity_.appletInstanceID = key;
  return mInstances.byId.try_emplace(key, std::move(manager)).first->second.get();
}

bool ProcessMessageManager::removeInstance(const std::string& id) {
  decltype(Instances::byId)::node_type deletedAfterUnlocking;
  const std::lock_guard lock(mInstances.mutex);
  deletedAfterUnlocking = mInstances.byId.extract(id);
  return !deletedAfterUnlocking.empty();
}

bool ProcessMessageManager::removeInstance(ProcessMessageManager* manager) {
  return manager && removeInstance(manager->identity_.appletInstanceID);
}

}  // namespace miravel
