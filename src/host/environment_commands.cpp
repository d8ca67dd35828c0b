// The commands through which the host's user interface learns about the machine and tidies up on it.
#include <algorithm>
#include <vector>

#include "foundation/logging/shared_log.h"
#include "foundation/utils/file_utils.h"
#include "foundation/xml/xml_element.h"
#include "host/install_path_argument.h"
#include "host/miravel_manager.h"
#include "messaging/reply.h"
#include "platform/disk_images.h"
#include "platform/files.h"
#include "platform/locale/locale_sorting.h"
#include "platform/system_info.h"
#include "platform/volumes.h"

namespace miravel {
namespace {

using FNXUtils::FileUtils;
using FNXUtils::XMLElement;

// As much as "en_US" needs, and only whole characters.
std::string shortLanguageCode(const std::string& code) {
  constexpr size_t kMostBytes = 5;
  const auto continuesCharacter = [](char byte) { return (byte & 0xC0) == 0x80; };
  size_t length = std::min(code.size(), kMostBytes);
  while (length > 0 && continuesCharacter(code[length])) --length;
  return code.substr(0, length);
}

// The codes that the user has a preference for, the favourite first.
XMLElement preferredLanguages(const std::vector<std::string>& codes) {
  std::vector<const char*> sorted(codes.size() + 1);
  std::ranges::transform(codes, sorted.begin(), [](const std::string& code) { return code.c_str(); });
  const int preferred = orvLocaleUtilities::utilSortLocalesPerUserPreference(sorted.data());

  XMLElement languages("languages");
  for (int i = 0; i < preferred && sorted[i] != nullptr; ++i) languages.add("language", sorted[i]);
  return languages;
}

bool describeHardware(XMLElement& statistics) {
  std::string ram;
  std::string width;
  std::string height;
  std::string speed;
  if (!utilGetRAM(ram) || !utilGetScreenResolution(width, height) || !utilGetProcessorClockSpeed(speed)) return false;
  statistics.add("system_ram", ram)
      .add(XMLElement("screen_resolution").add("screen_width", width).add("screen_height", height))
      .add("processor_speed", speed);
  return true;
}

bool describeOperatingSystem(XMLElement& statistics) {
  std::string major;
  std::string minor;
  std::string update;
  std::string dotted;
  if (!utilGetOSVersion(major, minor, update) || !utilGetOSVersionString(dotted)) return false;

  XMLElement version("os_version");
  version.add("os_major_version", major).add("os_minor_version", minor).add("os_servicepack", update);
  if (bool is64 = false; utilIs64Bit(is64)) version.add("os_is64", is64 ? "1" : "0");
  version.add("os_is_server", isServerOS() ? "1" : "0");
  statistics.add("os_versionstring", dotted).add(std::move(version));
  return true;
}

bool describeSystemDrive(FNXUtils::XMLParser& statistics) {
  std::string drive;
  std::string name;
  FNXUtils::XMLNode* root = nullptr;
  if (!utilGetSystemDrive(drive) || !statistics.getRootNode(root)) return false;
  if (!utilGetVolumeNameOfPath(drive, name)) sharedLog().warn("", "Error in GetVolumeNameOfPath");
  return statistics.addChildToNode("sys_drive", drive, root) && statistics.addChildToNode("volumename", name, root);
}

ProcessMessageOutput noEulaLanguages(const char* reason) {
  sharedLog().warn(kNativeCode, "%s", reason);
  return reply::fatalError();
}

}  // namespace

ProcessMessageOutput MiravelManager::sortLanguageListAccordingToOs(const std::string& xml) {
  const std::string query = "/vkmargs/languages/language";
  const Arguments args(xml);
  std::vector<std::string> codes = args.texts(query);
  if (codes.empty()) return reply::success();
  // An index counts within one parent, so the last one exists only when all codes are in the same list.
  if (!args.has(query + "[" + std::to_string(codes.size()) + "]")) {
    sharedLog().error("", "The input xml doesn't have language code tag and hence is invalid xml");
    return reply::error();
  }
  std::ranges::transform(codes, codes.begin(), shortLanguageCode);
  return XMLElement("output").add("result", "success").add(preferredLanguages(codes)).toXML();
}

ProcessMessageOutput MiravelManager::getNewTempDirectory(const std::string& /*xml*/) {
  std::string path;
  if (utilCreateAndGetTempFolderPath(path)) return reply::successWith({{"tempPath", path}});
  sharedLog().error("", "Failed to create a new temporary directory.");
  return reply::errorWith({});
}

ProcessMessageOutput MiravelManager::getSystemStatistics(const std::string& /*xml*/) {
  XMLElement basics("result");
  if (!describeHardware(basics) || !describeOperatingSystem(basics)) return reply::fatalError();

  FNXUtils::XMLParser statistics(basics.toXML());
  utilGetSysFeatues(statistics);
  std::string answer;
  if (!describeSystemDrive(statistics) || !statistics.getXMLString(answer)) return reply::fatalError();
  return answer;
}

ProcessMessageOutput MiravelManager::getFreeDiskSpace(const std::string& xml) {
  const auto path = installPathArgument(xml, "//vkmargs/installpath");
  if (!path) return reply::fatalError();
  std::string bytes;
  if (utilGetDiskSpace(*path, bytes)) return reply::answer({{"disk_space", bytes}});
  sharedLog().error(kNativeCode, "Error in getting the free disk space ...");
  return reply::fatalError();
}

ProcessMessageOutput MiravelManager::deletePlatformFile(const std::string& xml) {
  const auto path = Arguments(xml).text("/vkmargs/filePath");
  if (!path) return reply::error();
  if (FileUtils::DeleteFileAtPath(*path, false, nullptr)) return reply::success();
  sharedLog().error("", "Failed to delete the file - %s", path->c_str());
  return reply::error();
}

ProcessMessageOutput MiravelManager::cleanDirectory(const std::string& xml) {
  const auto path = Arguments(xml).text("/vkmargs/dirPath");
  if (!path) return reply::error();
  if (FileUtils::DeleteDirectoryAtPath(*path, /*recursive=*/false, false, nullptr, /*logSuccess=*/true)) {
    return reply::success();
  }
  sharedLog().error("", "Failed to delete the direcotry - %s", path->c_str());
  return reply::error();
}

ProcessMessageOutput MiravelManager::unmountDmg(const std::string& xml) {
  const auto path = Arguments(xml).text("/vkmargs/dirPath");
  if (!path) return reply::error();
  sharedLog().info("Trying to unmount the dmg mounted at path - %s", path->c_str());
  return utilUnmountDmgAtPath(*path) ? reply::success() : reply::error();
}

ProcessMessageOutput MiravelManager::getEulaLanguages(const std::string& xml) {
  const std::string path = Arguments(xml).text("//vkmargs/eulaPath").value_or("");
  sharedLog().debug("Checking for eula languages at the path : %s", path.c_str());
  if (path.empty()) return noEulaLanguages("Error getting eula folder path. Returning");
  if (!utilPathExists(path)) return noEulaLanguages("Eula folder does not exist. Returning");

  std::string languages;
  if (!nbm_UtilEnumerateFolders(path, languages)) return noEulaLanguages("Unable to fetch eula languages");
  return XMLElement("result", languages).toXML();
}

}  // namespace miravel
