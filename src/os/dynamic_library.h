// A shared library that is loaded at run time, and closed with the object. One object is used by one thread at a time.
#pragma once

#include <string>

namespace miravel::os {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { close(); }

  // Binds every symbol at once. With a library already open it changes nothing and is true.
  bool open(const std::string& path);
  // False when none is open, or when it could not be closed and so stays open.
  bool close();

  bool isOpen() const { return handle_ != nullptr; }
  // Null when it is missing. Valid until the library is closed.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace miravel::os
