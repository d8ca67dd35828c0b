// The system's proxy settings: the environment's variables, the desktop's settings and proxy scripts. Any thread may
// ask.
#pragma once

#include <memory>
#include <mutex>
#include <string>

struct pxProxyFactory_;

namespace miravel::os {

class ProxySettings {
 public:
  // The URL of the proxy to use for `url`, going by the settings as they are now. Empty means a direct connection.
  std::string proxyFor(const std::string& url);

 private:
  struct FreeFactory {
    void operator()(pxProxyFactory_* factory) const;
  };

  std::mutex mutex_;
  std::unique_ptr<pxProxyFactory_, FreeFactory> factory_;  // Made at the first question. Guarded by mutex_.
};

}  // namespace miravel::os
