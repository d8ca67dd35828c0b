#include "platform/system_info.h"

#include <ctime>
#include <tuple>
#include <utility>

#include "foundation/logging/shared_log.h"
#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_parser.h"
#include "os/hardware.h"
#include "os/process.h"
#include "os/system_version.h"

namespace miravel {
namespace {

constexpr uint64_t kBytesPerMegabyte = 1 << 20;

os_version toOsVersion(const os::SystemVersion& version) { return {version.major, version.minor, version.patch}; }

bool storeFigure(const char* query, const os::Result<uint64_t>& figure, uint64_t unit, std::string& out) {
  if (!figure) {
    sharedLog().fatal("", "%s ... errno %d  strerror %s", query, figure.error(), figure.message().c_str());
    return false;
  }
  out = std::to_string(*figure / unit);
  return true;
}

}  // namespace

bool utilGetCurrentOSVersion(os_version& version) {
  const auto current = os::systemVersion();
  if (current) version = toOsVersion(*current);
  return current.has_value();
}

bool utilGetOSVersion(std::string& major, std::string& minor, std::string& update) {
  os_version version;
  if (!utilGetCurrentOSVersion(version)) return false;
  major = std::to_string(version.major);
  minor = std::to_string(version.minor);
  update = std::to_string(version.update);
  return true;
}

bool utilGetOSVersionString(std::string& out) {
  std::string major;
  std::string minor;
  std::string update;
  if (!utilGetOSVersion(major, minor, update)) return false;
  out = major + "." + minor + "." + update;
  return true;
}

bool utilGetOSVersionFromOSVersionString(const std::string& text, os_version& version) {
  version = toOsVersion(os::parseSystemVersion(text));
  return true;
}

int utilCompareOSVersion(const os_version& left, const os_version& right) {
  const auto numbers = [](const os_version& version) {
    return std::tuple(version.major, version.minor, version.update);
  };
  if (numbers(left) == numbers(right)) return 0;
  return numbers(left) < numbers(right) ? -1 : 1;
}

bool isServerOS() { return os::isServerEdition(); }

bool utilIs64Bit(bool& is64) {
  const auto answer = os::capture({.program = "getconf", .arguments = {"LONG_BIT"}});
  if (!answer || answer->text.empty()) return false;
  is64 = answer->text.starts_with("64");
  return true;
}

// A library is loaded only by programs of its own word size.
bool utilIs64Bit() { return sizeof(void*) == sizeof(uint64_t); }

bool utilGetOSLanguage(std::string& /*out*/) { return true; }

void getCurrentTimeinStrFormat(std::string& out) {
  constexpr int kFirstYear = 1900;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  out = StringUtils::StdStringFromStringWithFormat("%02d%02d%04d:%02d:%02d", utc.tm_mday, utc.tm_mon + 1,
                                                   utc.tm_year + kFirstYear, utc.tm_hour, utc.tm_min);
}

int utilGetCurrentPid() { return os::processId(); }

bool utilGetProcessorClockSpeed(std::string& out) {
  return storeFigure("utilGetProcessorClockSpeed", os::processorMegahertz(), 1, out);
}

bool utilGetRAM(std::string& out) { return storeFigure("utilGetRAM", os::physicalMemory(), kBytesPerMegabyte, out); }

bool utilGetScreenResolution(std::string& width, std::string& height) {
  const os::ScreenSize size = os::mainScreenSize();
  width = std::to_string(size.width);
  height = std::to_string(size.height);
  return true;
}

bool utilGetSysFeatues(FNXUtils::XMLParser& document) {
  FNXUtils::XMLNode* root = nullptr;
  FNXUtils::XMLNode* parent = nullptr;
  if (!document.getRootNode(root) || !document.addChildToNode("sys_features", "", root, parent)) return false;

  const os::ProcessorFeatures has = os::processorFeatures();
  if (has.family == os::ProcessorFamily::Other) return true;
  const std::pair<const char*, bool> features[] = {
      {"MMXSupported", has.mmx},   {"PAESupported", has.pae},         {"SSESupported", has.sse},
      {"SSE2Supported", has.sse2}, {"AltiVecSupported", has.altiVec}, {"ThreeDNOW", false},
  };
  for (const auto& [name, supported] : features) document.addChildToNode(name, supported ? "1" : "0", parent);
  return true;
}

}  // namespace miravel
