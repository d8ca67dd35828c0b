/*
 * Asks the kernel or the processor afresh at each call and keeps nothing between calls. Memory
 * comes from a system call, clock speed and screen size from text files under /sys and /proc, and
 * the processor's features from a source chosen at compile time.
 */
#include "os/hardware.h"

#include <sys/sysinfo.h>

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__powerpc__)
#include <sys/auxv.h>
#endif

#include "os/files.h"
#include "os/kernel_text.h"
#include "os/paths.h"

namespace miravel::os {

Result<uint64_t> physicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) == -1) return lastError();
  // The total counts units of mem_unit bytes. It is widened before the product, which could
  // overflow a 32-bit long.
  return uint64_t{info.totalram} * info.mem_unit;
}

Result<uint64_t> processorMegahertz() {
  constexpr uint64_t kKilohertzPerMegahertz = 1000;
  const uint64_t kilohertz =
      leadingNumber(readFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").valueOr(""));
  // For example, 3600000 kHz gives 3600. An unreadable file counts as empty text, and 0 falls
  // through to /proc/cpuinfo.
  if (kilohertz != 0) return kilohertz / kKilohertzPerMegahertz;

  const auto cpuInfo = readFile("/proc/cpuinfo");
  if (!cpuInfo) return Error{cpuInfo.error()};
  return leadingNumber(fieldOf(*cpuInfo, "cpu MHz"));
}

ProcessorFeatures processorFeatures() {
#if defined(__x86_64__)
  constexpr unsigned kFeatureLeaf = 1;
  unsigned unused = 0;
  unsigned bits = 0;
  // Where the leaf is not supported, bits stays 0 and all four features read as absent.
  __get_cpuid(kFeatureLeaf, &unused, &unused, &unused, &bits);
  const auto has = [bits](int bit) { return (bits >> bit & 1U) != 0; };
  return {.family = ProcessorFamily::Intel, .mmx = has(23), .pae = has(6), .sse = has(25), .sse2 = has(26)};
#elif defined(__powerpc__)
  return {.family = ProcessorFamily::PowerPC, .altiVec = (getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC) != 0};
#else
  return {};
#endif
}

ScreenSize mainScreenSize(const std::string& connectorsFolder) {
  for (const FolderEntry& entry : listFolder(connectorsFolder).valueOr({})) {
    const std::string connector = joinPath(connectorsFolder, entry.name);
    if (!readFile(connector + "/enabled").valueOr("").starts_with("enabled")) continue;
    // One mode a line, such as "1920x1080", the preferred one first.
    const std::string modes = readFile(connector + "/modes").valueOr("");
    const size_t by = modes.find('x');
    // A connector without a mode does not end the search.
    if (by == modes.npos) continue;
    return {static_cast<int>(leadingNumber(modes)), static_cast<int>(leadingNumber(modes.substr(by + 1)))};
  }
  return {};
}

}  // namespace miravel::os
