#include "os/proxies.h"

#include <proxy.h>

#include <string_view>

namespace miravel::os {

void ProxySettings::FreeFactory::operator()(pxProxyFactory_* factory) const { px_proxy_factory_free(factory); }

std::string ProxySettings::proxyFor(const std::string& url) {
  const std::lock_guard lock(mutex_);
  if (!factory_) factory_.reset(px_proxy_factory_new());
  if (!factory_) return {};
  const std::unique_ptr<char*, decltype(&px_proxy_factory_free_proxies)> proxies(
      px_proxy_factory_get_proxies(factory_.get(), url.c_str()), px_proxy_factory_free_proxies);
  if (!proxies || !*proxies) return {};
  const std::string_view first = *proxies;
  return first.starts_with("direct:") ? std::string() : std::string(first);
}

}  // namespace miravel::os
