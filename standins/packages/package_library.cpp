// A stand-in for the maker's package-information library: it reports the document "installed_packages.xml" of the
// folder that it is asked about.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "miravel/package_info.h"

struct ZETLibrary {
  std::string root;
  std::string document;
};

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

}  // namespace

int zet_createLibraryRef(ZETLibraryRef* reference, const char* root) try {
  if (!reference || !root) return kFailure;
  *reference = std::make_unique<ZETLibrary>(ZETLibrary{.root = root}).release();
  return kSuccess;
} catch (const std::exception&) {
  return kFailure;
}

int zet_getInstalledPackagesInfo(ZETLibraryRef reference, const char** document) try {
  if (!reference || !document) return kFailure;
  std::ifstream file(reference->root + "/installed_packages.xml");
  if (!file) return kFailure;
  reference->document.assign(std::istreambuf_iterator<char>(file), {});
  *document = reference->document.c_str();
  return kSuccess;
} catch (const std::exception&) {
  return kFailure;
}

void zet_freeLiraryRef(ZETLibraryRef* reference) {
  if (!reference) return;
  const std::unique_ptr<ZETLibrary> library(*reference);
  *reference = nullptr;
}
