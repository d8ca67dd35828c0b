// What the machine is made of. Any thread may ask.
#pragma once

#include <cstdint>
#include <string>

#include "os/result.h"

namespace miravel::os {

// In bytes.
Result<uint64_t> physicalMemory();

// The highest clock speed that the kernel knows of; 0 where it knows none, as in some virtual machines.
Result<uint64_t> processorMegahertz();

enum class ProcessorFamily { Intel, PowerPC, Other };

struct ProcessorFeatures {
  ProcessorFamily family = ProcessorFamily::Other;
  bool mmx = false;
  bool pae = false;
  bool sse = false;
  bool sse2 = false;
  bool altiVec = false;
};

ProcessorFeatures processorFeatures();

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The preferred mode of the first display that is in use; 0 by 0 without one.
ScreenSize mainScreenSize(const std::string& connectorsFolder = "/sys/class/drm");

}  // namespace miravel::os
