// One shared library, loaded at run time and closed with the object. One object is used by one thread at a time.
#pragma once

#include <string>

#include "os/dynamic_library.h"

namespace miravel::FNXUtils {

class NativeLibrary {
 public:
  // With a library already loaded it is true, and the path is ignored.
  bool loadLibraryWithPath(const std::string& path) { return library_.open(path); }
  bool unloadLibrary() { return library_.close(); }
  bool isLoaded() const { return library_.isOpen(); }

  // Null when it is missing. Valid until the library is unloaded.
  void* getMethodHandle(const char* symbol) const { return library_.symbol(symbol); }
  void* getMethodHandle(const std::string& path, const char* symbol) {
    return loadLibraryWithPath(path) ? getMethodHandle(symbol) : nullptr;
  }

 private:
  os::DynamicLibrary library_;
};

}  // namespace miravel::FNXUtils
