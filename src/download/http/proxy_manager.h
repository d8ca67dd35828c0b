// A download's hold on the system's proxy settings. Any thread may use it; a request keeps the manager it was given
// alive while another one takes its place.
#pragma once

#include <memory>

#include "download/locking.h"
#include "os/proxies.h"

namespace miravel::dle {

using ProxyManager = os::ProxySettings;

class ProxyManagerWrapper {
 public:
  void create() { hold(std::make_shared<ProxyManager>()); }
  // Forgets whatever the manager has cached, such as a proxy script.
  void recreate() { create(); }
  void release() { hold(nullptr); }

  // Null means direct connections.
  std::shared_ptr<ProxyManager> get() const {
    const std::lock_guard lock(mutex_);
    return manager_;
  }

 private:
  void hold(std::shared_ptr<ProxyManager> manager) {
    const std::lock_guard lock(mutex_);
    manager_.swap(manager);
  }

  mutable DLEMutex mutex_;
  std::shared_ptr<ProxyManager> manager_;  // Guarded by mutex_.
};

}  // namespace miravel::dle
