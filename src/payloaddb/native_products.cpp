#include "miravel/native_products.h"

#include "os/applications.h"
#include "os/bundles.h"
#include "os/paths.h"
#include "payloaddb/bundle_info.h"
#include "payloaddb/session.h"

namespace miravel::payloaddb {
namespace {

bool matches(const os::Bundle& bundle, const NativeProductInfo& product) {
  BundleInfo info = bundle.texts();
  const std::string& version = info[info["CFBundleVersion"].empty() ? "CFBundleShortVersionString" : "CFBundleVersion"];
  return info["CFBundleIdentifier"] == product.bundleID && version.starts_with(product.bundleVersion);
}

void report(const std::string& path, char (&field)[NR_PATH_CAPACITY]) {
  field[path.copy(field, sizeof field - 1)] = '\0';
}

void find(NativeProductInfo& product) {
  const bool byExtension = product.bundleExt && *product.bundleExt;
  const auto candidates =
      byExtension ? os::applicationsForExtension(product.bundleExt) : os::applicationsWithIdentifier(product.bundleID);
  for (const os::Bundle& bundle : candidates) {
    if (!matches(bundle, product) || os::isInTrash(bundle.path())) continue;
    report(os::parentFolder(bundle.path()), product.installDir);
    report(bundle.path(), product.installLocation);
    product.installed = true;
    return;
  }
}

}  // namespace

bool nrReadBundleInfo(const std::string& bundlePath, BundleInfo& info) {
  const auto bundle = os::Bundle::open(bundlePath);
  if (!bundle) return false;
  info.merge(bundle->texts());
  info.emplace("ApplicationBundlePath", bundlePath);
  return true;
}

}  // namespace miravel::payloaddb

using namespace miravel::payloaddb;

int nrGetNative_InstallState(NativeProductInfo* info) {
  if (!info || !info->bundleID || !info->bundleVersion) return 1;
  info->installed = false;
  info->installDir[0] = info->installLocation[0] = '\0';
  guarded([&] {
    find(*info);
    return LORN_OK;
  });
  return 0;
}

int nrGetApplicationInfo(const char* bundlePath, void* bundleInfo) {
  if (!bundlePath || !bundleInfo) return 0;
  const auto read = [&] {
    return nrReadBundleInfo(bundlePath, *static_cast<BundleInfo*>(bundleInfo)) ? LORN_OK : LORN_FAILED;
  };
  return guarded(read) == LORN_OK ? 1 : 0;
}
