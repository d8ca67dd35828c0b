#include "sessions/install/package_library.h"

#include <memory>

#include "foundation/utils/native_library.h"
#include "miravel/package_info.h"

namespace miravel {
namespace {

template <typename Function>
Function* entryPoint(const FNXUtils::NativeLibrary& library, const char* name) {
  return reinterpret_cast<Function*>(library.getMethodHandle(name));
}

}  // namespace

std::optional<std::string> askPackageLibrary(const std::string& root, const std::string& libraryFolder) {
  FNXUtils::NativeLibrary library;
  if (!library.loadLibraryWithPath(root + "/" + libraryFolder + "/" + ZET_LIBRARY_NAME)) return std::nullopt;
  auto* create = entryPoint<decltype(zet_createLibraryRef)>(library, "zet_createLibraryRef");
  auto* getInfo = entryPoint<decltype(zet_getInstalledPackagesInfo)>(library, "zet_getInstalledPackagesInfo");
  auto* release = entryPoint<decltype(zet_freeLiraryRef)>(library, "zet_freeLiraryRef");
  if (!create || !getInfo || !release) return std::nullopt;

  ZETLibraryRef reference = nullptr;
  if (create(&reference, root.c_str()) != 0) return std::nullopt;
  const std::unique_ptr<ZETLibraryRef, decltype(release)> owner(&reference, release);

  const char* document = nullptr;
  if (getInfo(reference, &document) != 0 || !document) return std::nullopt;
  return document;
}

}  // namespace miravel
