// Brackets for work that leaves temporary objects to a pool of its thread. Every object here has an owner instead, so a
// pool is null and releasing it does nothing.
#pragma once

namespace miravel {

struct AutoReleasePool;

inline AutoReleasePool* utilGetPool() { return nullptr; }
inline void utilReleasePool(AutoReleasePool* /*pool*/) {}

inline void createAutoReleasePool(AutoReleasePool** pool) {
  if (pool != nullptr) *pool = utilGetPool();
}
inline void freeAutoReleasePool(AutoReleasePool* pool) { utilReleasePool(pool); }

}  // namespace miravel
