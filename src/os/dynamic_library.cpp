#include "os/dynamic_library.h"

#include <dlfcn.h>

namespace miravel::os {

bool DynamicLibrary::open(const std::string& path) {
  // To the loader, an empty path means the host's own program.
  if (!handle_ && !path.empty()) handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return isOpen();
}

bool DynamicLibrary::close() {
  if (!handle_ || ::dlclose(handle_) != 0) return false;
  handle_ = nullptr;
  return true;
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ && name ? ::dlsym(handle_, name) : nullptr; }

}  // namespace miravel::os
