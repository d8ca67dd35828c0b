// The files that tell a version. Each input is read as a library, as the property list inside one, and as a package
// document.
#include "foundation/utils/file_utils.h"
#include "fuzz/harness.h"
#include "os/property_list.h"
#include "sessions/install/version_comparator.h"
#include "support/bundles.h"
#include "support/sandbox.h"

namespace miravel::fuzz {
namespace {

using Comparison = ORVPackage::Comparison;
using StringUtils::PackageVersion;

std::optional<PackageVersion> versionOfLibrary(const std::string& path) {
  constexpr PackageVersion kUntouched{9, 9, 9, 9};
  PackageVersion version = kUntouched;
  if (FNXUtils::FileUtils::GetDynamicLibraryVersion(path, version, nullptr)) return version;
  require(version == kUntouched, "a failure gives no version");
  return std::nullopt;
}

void checkPropertyList(std::string_view bytes) {
  const auto list = os::PropertyList::parse(bytes);
  const auto text = list ? (*list)["CFBundleVersion"].text() : std::nullopt;
  const std::string library = test::writeFile(test::scratchPath("library"), test::machOFile(std::string(bytes)));
  require(versionOfLibrary(library).has_value() == text.has_value(), "a library has the version of its list");
}

void checkPackages(const std::string& path) {
  ORVVersionComparator::Packages packages;
  ORVVersionComparator::extractPackageInformationIntoMapKNBC(path, /*isPath=*/true, packages);
  require(!ORVVersionComparator::shouldKNBCBeDownloaded(packages, packages), "what is installed is not fetched again");

  // The plain reader stops at a faulty element and knows no second list, so it may hold other builds of a package.
  ORVVersionComparator::Packages others;
  ORVVersionComparator::extractPackageInformationIntoMap(path, /*isPath=*/true, others);
  for (const auto& [name, other] : others) {
    require(packages.contains(name), "the lenient reader finds what the plain one does", name);
    const ORVPackage& package = packages.at(name);
    require((package.compareWith(other) == Comparison::Newer) == (other.compareWith(package) == Comparison::Older),
            "of two builds, one is newer when the other is older", name);
  }
}

}  // namespace

void tryInput(std::string_view input) {
  const std::string path = test::writeFile(test::scratchPath("input"), input);
  versionOfLibrary(path);
  checkPropertyList(input);
  checkPackages(path);
}

}  // namespace miravel::fuzz
