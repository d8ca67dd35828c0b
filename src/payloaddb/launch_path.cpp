// The program that starts a payload: from its description when we installed it, else by its application identity.
#include <algorithm>
#include <cstdio>
#include <string>

#include "miravel/mdb.h"
#include "miravel/native_products.h"
#include "miravel/pdb.h"
#include "os/bundles.h"
#include "os/paths.h"
#include "payloaddb/bundle_info.h"
#include "payloaddb/files.h"
#include "payloaddb/payload_keys.h"
#include "payloaddb/session.h"
#include "payloaddb/text.h"

namespace miravel::payloaddb {
namespace {

struct Identity {
  std::string identifier;
  std::string version;
  std::string extension;
  std::string productCode;
};

struct IdentityField {
  const char* key;
  std::string Identity::*value;
};

constexpr IdentityField kIdentityFields[] = {
    {"BundleIdentifier", &Identity::identifier},
    {"BundleVersion", &Identity::version},
    {"BundleExtension", &Identity::extension},
    {"MSIProductCode", &Identity::productCode},
};

std::string describedLaunchPath(const char* payloadID) {
  const ScopedSession payloads(kPayloadDatabase, LORN_OPEN_READ_ONLY);
  int detected = PDB_DETECTED_UNKNOWN;
  const char* folder = nullptr;
  pdbGetInstalledPayloadState(payloads.get(), payloadID, &detected, &folder);
  if (!folder) return {};

  const ScopedSession media(kMediaDatabase, LORN_OPEN_READ_ONLY);
  const char* description = nullptr;
  if (mdbGetPayloadData(media.get(), payloadID, MDB_DOMAIN_DEFAULT, kPayloadInfoKey, &description) != LORN_OK) {
    return {};
  }
  std::string path = ExtractStringBetween(description, "<AppLaunch path=\"", "\"");
  ReplaceAllNoCase(path, kInstallDirMarker, folder);
  return path;
}

void readConfiguration(const char* payloadID, Identity& identity) {
  const ScopedSession rvt(kRvtDatabase, LORN_OPEN_READ_ONLY);
  const auto lookUp = [&](const char* subdomain, const char* key) {
    const char* value = nullptr;
    return rvtGetDomainData(rvt.get(), kRvtPayloadDomain, subdomain, key, &value) == LORN_OK ? value : nullptr;
  };
  const char* linkedCode = lookUp(payloadID, "WexlinkCode");
  for (const auto& field : kIdentityFields) {
    const char* value = lookUp(payloadID, field.key);
    if (!value) value = lookUp(linkedCode, field.key);
    if (value) identity.*field.value = value;
  }
}

void readProductFile(const char* payloadID, Identity& identity) {
  std::string base;
  std::vector<std::string> files;
  if (lorniDbPath(base)) lorniFolderGetFiles(os::joinPath(base, "TBQ"), files);
  const auto file =
      std::ranges::find_if(files, [&](const std::string& path) { return path.find(payloadID) != std::string::npos; });
  std::vector<char> content;
  if (file == files.end() || !lorniLoadFileContent(*file, content)) return;

  for (const auto& field : kIdentityFields) {
    const std::string start = std::string("<Data key=\"") + field.key + "\">";
    std::string value = ExtractStringBetween({content.data(), content.size()}, start, "<");
    if (!value.empty()) identity.*field.value = std::move(value);
  }
}

void readCode(std::string_view code, Identity& identity) {
  for (const auto& field : kIdentityFields) {
    const size_t comma = code.find(',');
    identity.*field.value = code.substr(0, comma);
    if (comma == std::string_view::npos) return;
    code.remove_prefix(comma + 1);
  }
}

Identity identityOf(const char* payloadID) {
  Identity identity;
  readConfiguration(payloadID, identity);
  if (identity.identifier.empty() || identity.productCode.empty()) readProductFile(payloadID, identity);
  if (identity.identifier.empty()) readCode(payloadID, identity);
  return identity;
}

// The bundle's executable or, when that is not there, the bundle. A bundle that names its executable so that it could
// lie outside the bundle gives none.
std::string applicationLaunchPath(const Identity& identity) {
  NativeProductInfo product{identity.identifier.c_str(), identity.version.c_str(), identity.extension.c_str()};
  nrGetNative_InstallState(&product);
  if (!product.installed) return {};

  const std::string bundle = product.installLocation;
  BundleInfo info;
  nrReadBundleInfo(bundle, info);
  std::string name = info["CFBundleExecutable"];
  if (name.empty()) {
    name = os::lastComponent(bundle);
    ReplaceAllNoCase(name, ".app", "");
  } else if (!os::isExecutableName(name)) {
    return {};
  }
  const std::string executable = bundle + "/Contents/MacOS/" + name;
  return lorniFileExists(executable) ? executable : bundle;
}

}  // namespace
}  // namespace miravel::payloaddb

int pdbGetAppLaunchPath(const char* payloadID, char* buffer, size_t* size) {
  using namespace miravel::payloaddb;
  if (!payloadID || !size) return LORN_BAD_ARGUMENT;
  return guarded([&] {
    std::string path = describedLaunchPath(payloadID);
    if (path.empty()) path = applicationLaunchPath(identityOf(payloadID));
    if (path.empty()) return LORN_NOT_FOUND;
    if (buffer) std::snprintf(buffer, *size, "%s", path.c_str());
    *size = path.size();
    return LORN_OK;
  });
}
