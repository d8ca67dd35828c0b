#include "sessions/install/version_comparator.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/xml/xml_parser.h"
#include "platform/orv_os_utilities.h"
#include "sessions/install/package_library.h"

namespace miravel {
namespace {

using FNXUtils::XMLParser;

constexpr const char* kPlainList = "//package_installation_info/installed_package_element";
constexpr const char* kSubList = "//package_installation_info/KNBC_Package_Installation_Info/installed_package_element";

constexpr std::string_view kRootStart = "<package_installation_info>";
constexpr std::string_view kRootEnd = "</package_installation_info>";

bool load(XMLParser& document, const std::string& text, bool isPath) {
  return isPath ? document.initWithXMLPath(text) : document.initWithXMLString(text);
}

bool addPackage(const XMLParser& document, FNXUtils::XMLNode* element, ORVVersionComparator::Packages& out) {
  std::string xml;
  ORVPackage package;
  if (!document.getXMLStringOfNode(element, xml) || !package.initialize(xml)) return false;
  out.insert_or_assign(package.getName(), package);
  return true;
}

bool addPackages(const XMLParser& document, const std::vector<FNXUtils::XMLNode*>& elements,
                 ORVVersionComparator::Packages& out) {
  return std::ranges::all_of(elements, [&](auto* element) { return addPackage(document, element, out); });
}

// The packages of a document, wrapped so that they can stand inside another one.
std::optional<std::string> asSubList(const std::string& document) {
  const size_t declarationEnd = document.find("?>", document.find("<?xml"));
  const size_t start = document.find(kRootStart, declarationEnd);
  const size_t end = document.find(kRootEnd, start);
  if (end == std::string::npos) return std::nullopt;
  const size_t packages = start + kRootStart.size();
  return "<KNBC_Package_Installation_Info>" + document.substr(packages, end - packages) +
         "</KNBC_Package_Installation_Info>";
}

}  // namespace

bool ORVVersionComparator::shouldKNBCBeDownloaded(const std::string& installedXml, const std::string& latestFile) {
  return decide(extractPackageInformationIntoMapKNBC, installedXml, latestFile);
}

bool ORVVersionComparator::shouldORVBeDownloaded(const std::string& installedXml, const std::string& latestFile) {
  return decide(extractPackageInformationIntoMap, installedXml, latestFile);
}

bool ORVVersionComparator::decide(Reader read, const std::string& installedXml, const std::string& latestFile) {
  deletePackageInfo();
  return !read(latestFile, true, latest_) || !read(installedXml, false, installed_) ||
         shouldKNBCBeDownloaded(installed_, latest_);
}

bool ORVVersionComparator::shouldKNBCBeDownloaded(const Packages& installed, const Packages& latest) {
  for (const auto& [name, package] : latest) {
    const auto present = installed.find(name);
    if (present == installed.end()) return true;
    const auto comparison = package.compareWith(present->second);
    if (comparison == ORVPackage::Comparison::Newer || comparison == ORVPackage::Comparison::NotComparable) return true;
  }
  return false;
}

bool ORVVersionComparator::extractPackageInformationIntoMap(const std::string& text, bool isPath, Packages& out) {
  XMLParser document;
  if (!load(document, text, isPath)) return false;
  const auto elements = document.nodes(kPlainList);
  return !elements.empty() && addPackages(document, elements, out);
}

bool ORVVersionComparator::extractPackageInformationIntoMapKNBC(const std::string& text, bool isPath, Packages& out) {
  XMLParser document;
  if (!load(document, text, isPath)) return false;
  for (FNXUtils::XMLNode* element : document.nodes(kPlainList)) addPackage(document, element, out);
  return addPackages(document, document.nodes(kSubList), out);
}

bool ORVVersionComparator::obtainInstalledPackagesVersion(const std::string& root, std::string& xml) {
  const auto document = askPackageLibrary(root, "core");
  if (document) xml = *document;
  return document.has_value();
}

bool ORVVersionComparator::obtainInstalledPackagesVersionKnbc(const std::string& root, std::string& xml,
                                                              bool withManager) {
  std::optional<std::string> managerPackages = "";
  if (withManager) {
    std::string managerFolder;
    std::string managerDocument;
    orvOSUtilities::utilGetOrvTMFPath(managerFolder);
    obtainInstalledPackagesVersion(managerFolder, managerDocument);
    managerPackages = asSubList(managerDocument);
  }
  const auto document = askPackageLibrary(root, "Core");
  if (!document || !managerPackages) return false;
  const size_t end = document->find(kRootEnd);
  if (end == std::string::npos) return false;
  xml = document->substr(0, end).append(*managerPackages).append(kRootEnd);
  return true;
}

void ORVVersionComparator::deletePackageInfo() {
  installed_.clear();
  latest_.clear();
}

}  // namespace miravel
