// Finds out whether an installed payload is still in its install folder, has been moved, or is gone. Two witnesses can
// tell: a configuration file that the payload installed, and the alias of its key folder.
#include <optional>
#include <string>

#include "miravel/mdb.h"
#include "miravel/pdb.h"
#include "os/applications.h"
#include "os/paths.h"
#include "payloaddb/alias_data.h"
#include "payloaddb/files.h"
#include "payloaddb/payload_keys.h"
#include "payloaddb/session.h"
#include "payloaddb/text.h"

namespace miravel::payloaddb {
namespace {

// The part of `path` that stands where the template has the install folder.
std::optional<std::string> installFolderIn(std::string path, std::string pathTemplate) {
  EliminateMatchingPathComponentsFromEnd(pathTemplate, path, kInstallDirMarker);
  if (pathTemplate != kInstallDirMarker) return std::nullopt;
  return path;
}

struct Location {
  int code = LORN_OK;
  int detected = PDB_DETECTED_IN_PLACE;
  std::string folder;
  std::string movedConfiguration;  // Empty unless the file was found in a new place.
};

class Search {
 public:
  Search(lornSession* session, const char* payloadID, const std::string& recordedFolder)
      : session_(session), payloadID_(payloadID), recordedFolder_(recordedFolder), result_{.folder = recordedFolder} {}

  Location run() {
    if (!settleByConfiguration()) askKeyFolder();
    return result_;
  }

 private:
  int read(const char* key, const char*& value) const {
    return pdbGetPayloadData(session_, payloadID_, MDB_DOMAIN_DEFAULT, key, &value);
  }

  bool settleByConfiguration() {
    const char* configuration = nullptr;
    const int code = read(kConfigPathKey, configuration);
    result_.code = allowNotFound(code);
    if (code != LORN_OK || !*configuration) return false;

    const std::string path = configuration;
    if (path.starts_with(recordedFolder_) && os::isWithin(path, recordedFolder_)) {
      relativeConfiguration_ = path.substr(recordedFolder_.size());
    }
    // A file outside the install folder says nothing about where that folder is.
    if (lorniFileExists(path)) return !relativeConfiguration_.empty();
    result_.detected = PDB_DETECTED_MISSING;
    return followMovedConfiguration();
  }

  // The configuration database holds a second record of the file's path, which may be newer.
  bool followMovedConfiguration() {
    const ScopedSession rvt(kRvtDatabase, LORN_OPEN_READ_WRITE);
    const char* moved = nullptr;
    result_.code =
        rvt.get() ? rvtGetDomainData(rvt.get(), kRvtPayloadDomain, payloadID_, kConfigPathKey, &moved) : rvt.status();
    if (result_.code != LORN_OK || !lorniFileExists(moved)) return false;

    result_.folder.clear();
    const ScopedSession media(kMediaDatabase, LORN_OPEN_READ_WRITE);
    const char* pathTemplate = nullptr;
    if (mdbGetPayloadData(media.get(), payloadID_, MDB_DOMAIN_DEFAULT, kConfigPathKey, &pathTemplate) != LORN_OK) {
      return false;
    }
    const auto folder = installFolderIn(moved, pathTemplate);
    if (folder) result_ = {LORN_OK, PDB_DETECTED_MOVED, *folder, moved};
    return folder.has_value();
  }

  void askKeyFolder() {
    const char* keyFolder = nullptr;
    if (const int code = read("KeyFolder", keyFolder); code != LORN_OK || !*keyFolder) {
      if (allowNotFound(code) != LORN_OK) result_.code = code;
      return;
    }

    std::string folder;
    result_.code = resolveAlias(keyFolder, folder);
    if (result_.code == LORN_NOT_FOUND) result_.detected = PDB_DETECTED_MISSING;
    if (result_.code != LORN_OK) return;

    if (!relativeConfiguration_.empty()) {
      // The configuration file has left the recorded folder; the payload has moved only if the file went along.
      const std::string configuration = os::joinPath(folder, relativeConfiguration_);
      if (lorniFileExists(configuration)) result_ = {LORN_OK, PDB_DETECTED_MOVED, folder, configuration};
    } else if (os::standardizePath(folder) != os::standardizePath(recordedFolder_)) {
      result_ = {LORN_OK, PDB_DETECTED_MOVED, folder};
    }
  }

  int resolveAlias(const char* keyFolder, std::string& folder) const {
    const char* alias = nullptr;
    if (const int code = read("KeyFolderAlias", alias)) return code;
    std::string path;
    if (!pdbiGetAliasDataStringToPath(alias, path) || os::isInTrash(path)) return LORN_NOT_FOUND;
    folder = installFolderIn(path, keyFolder).value_or("");
    return folder.empty() ? LORN_NOT_FOUND : LORN_OK;
  }

  lornSession* session_;
  const char* payloadID_;
  std::string recordedFolder_;
  std::string relativeConfiguration_;  // Empty unless the recorded file lies in the recorded folder.
  Location result_;
};

int recordMove(lornSession* session, const char* payloadID, const Location& location) {
  const int code = pdbSetPayloadData(session, payloadID, MDB_DOMAIN_DEFAULT, kInstallDirKey, location.folder.c_str());
  if (code != LORN_OK || location.movedConfiguration.empty()) return code;
  return pdbSetPayloadData(session, payloadID, MDB_DOMAIN_DEFAULT, kConfigPathKey, location.movedConfiguration.c_str());
}

}  // namespace
}  // namespace miravel::payloaddb

using namespace miravel::payloaddb;

int pdbGetInstalledPayloadState(lornSession* session, const char* payloadID, int* detectedState,
                                const char** installDir) {
  if (!session || !payloadID || !detectedState || !installDir) return LORN_BAD_ARGUMENT;
  *detectedState = PDB_DETECTED_UNKNOWN;
  int state = 0;
  const int code = pdbGetInstallState(session, payloadID, &state);
  if (code != LORN_OK || state != PDB_INSTALLED) return code;
  return pdbGetSetInstalledPayloadState(session, payloadID, detectedState, installDir, false);
}

int pdbGetSetInstalledPayloadState(lornSession* session, const char* payloadID, int* detectedState,
                                   const char** installDir, bool update) {
  if (!session || !payloadID || !detectedState || !installDir) return LORN_BAD_ARGUMENT;
  *detectedState = PDB_DETECTED_UNKNOWN;
  *installDir = nullptr;
  const char* recorded = nullptr;
  const int code = getPayloadDataOrFallback(session, payloadID, kInstallDirKey, &recorded);
  if (code != LORN_OK || !*recorded) return code;

  return guarded([&] {
    Location location = Search(session, payloadID, recorded).run();
    *detectedState = location.detected;
    if (location.folder.empty()) return location.code;
    if (update && location.detected == PDB_DETECTED_MOVED) location.code = recordMove(session, payloadID, location);
    const int copyCode = giveText(session, location.folder, installDir);
    return copyCode != LORN_OK ? copyCode : location.code;
  });
}

int pdbCanApplyUpdateForInventory(lornSession* session, const char* channelID, bool* canApply) {
  if (!session || !channelID || !canApply) return LORN_BAD_ARGUMENT;
  *canApply = false;
  const ScopedSession media(kMediaDatabase, LORN_OPEN_READ_WRITE);
  lornList payloads = nullptr;
  int code = media.get() ? mdbGetPayloadsForInventory(media.get(), channelID, &payloads) : media.status();

  for (const char* payload : entries(payloads)) {
    int detected = PDB_DETECTED_UNKNOWN;
    const char* folder = nullptr;
    code = pdbGetInstalledPayloadState(session, payload, &detected, &folder);
    if (code != LORN_OK || detected == PDB_DETECTED_UNKNOWN) continue;
    *canApply = detected != PDB_DETECTED_MISSING;
    if (!*canApply) break;
  }
  return code;
}
