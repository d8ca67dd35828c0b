// Facts about the machine and its operating system. Numbers come as decimal text without units. Any thread may call
// these; a failure leaves the outputs unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace miravel {

namespace FNXUtils {
class XMLParser;
}

struct os_version {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t update = 0;
};

bool utilGetCurrentOSVersion(os_version& version);
bool utilGetOSVersion(std::string& major, std::string& minor, std::string& update);
// "major.minor.update"
bool utilGetOSVersionString(std::string& out);
// Empty pieces are skipped, and missing ones are 0. Always true.
bool utilGetOSVersionFromOSVersionString(const std::string& text, os_version& version);
// -1, 0 or 1.
int utilCompareOSVersion(const os_version& left, const os_version& right);
bool isServerOS();

// Whether the operating system is a 64-bit one, and whether the host application is.
bool utilIs64Bit(bool& is64);
bool utilIs64Bit();

// Succeeds and leaves the caller's default in place.
bool utilGetOSLanguage(std::string& out);
// In UTC, as "DDMMYYYY:hh:mm".
void getCurrentTimeinStrFormat(std::string& out);
int utilGetCurrentPid();

// In MHz and in MB.
bool utilGetProcessorClockSpeed(std::string& out);
bool utilGetRAM(std::string& out);
// 0 by 0 without a display.
bool utilGetScreenResolution(std::string& width, std::string& height);
// Appends "sys_features", the processor's instruction sets, to the document's root element.
bool utilGetSysFeatues(FNXUtils::XMLParser& document);

}  // namespace miravel
