// Marks a file as in use, against other claims from this process and from others. It keeps nobody from reading or
// writing the file, and ends with its owner or its process. One thread at a time uses an object.
#pragma once

#include <string>

#include "os/descriptor.h"

namespace miravel::os {

class FileClaim {
 public:
  enum class Missing { Ignore, Create };

  FileClaim() = default;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  ~FileClaim() { release(); }

  // Never waits, and is false only when the file is another's. A file that cannot be opened for writing, or lies on a
  // file system without locks, stays unclaimed. A claim that is held already is kept.
  bool take(const std::string& path, Missing missing);
  void release();

 private:
  Descriptor file_;
};

}  // namespace miravel::os
