// Decides whether the application manager must update itself, by holding the maker's version file against what the
// package-information library reports as installed. Both are package documents, as miravel/package_info.h describes
// them, and may hold a second list of packages in a `KNBC_Package_Installation_Info`; the operations with KNBC in their
// name read that one too. An object is used by one thread at a time.
#pragma once

#include <map>
#include <string>

#include "sessions/install/orv_package.h"

namespace miravel {

class ORVVersionComparator {
 public:
  // By name.
  using Packages = std::map<std::string, ORVPackage>;

  // True when a listed package is not installed, or is installed in an older or a doubtful version, and when either
  // document cannot be read.
  bool shouldKNBCBeDownloaded(const std::string& installedXml, const std::string& latestFile);
  bool shouldORVBeDownloaded(const std::string& installedXml, const std::string& latestFile);
  static bool shouldKNBCBeDownloaded(const Packages& installed, const Packages& latest);

  // False when the list is empty or has a faulty element.
  static bool extractPackageInformationIntoMap(const std::string& text, bool isPath, Packages& out);
  // Skips the faulty elements of the first list, and is false for one in the second.
  static bool extractPackageInformationIntoMapKNBC(const std::string& text, bool isPath, Packages& out);

  // The packages installed in the application manager's folder.
  static bool obtainInstalledPackagesVersion(const std::string& root, std::string& xml);
  // Those in the cloud desktop application's folder; `withManager` adds the manager's as the second list.
  static bool obtainInstalledPackagesVersionKnbc(const std::string& root, std::string& xml, bool withManager);

  void deletePackageInfo();

 private:
  using Reader = bool (*)(const std::string& text, bool isPath, Packages& out);
  bool decide(Reader read, const std::string& installedXml, const std::string& latestFile);

  Packages installed_;
  Packages latest_;
};

}  // namespace miravel
