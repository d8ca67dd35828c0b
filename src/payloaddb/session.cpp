#include "payloaddb/session.h"

#include <sqlite3.h>

#include "miravel/pdb.h"
#include "os/paths.h"
#include "payloaddb/copy.h"
#include "payloaddb/files.h"

namespace miravel::payloaddb {
namespace {

int openIn(const std::string& folder, const Database& database, lornSession** session, int openFlags) {
  const LorniDataStore::Options options{.schemas = database.schemas,
                                        .type = database.type,
                                        .worldWritable = database.worldWritable,
                                        .openFlags = openFlags};
  return startSession(session, std::make_unique<LorniDataStore>(folder, database.file, options), database.kind);
}

}  // namespace

std::optional<std::string> Database::folderPath() const {
  std::string path;
  if (!lorniDbPath(path) || !lorniPathAppend(path, folder, path)) return std::nullopt;
  return path;
}

std::optional<std::string> Database::existingPath() const {
  auto path = folderPath();
  if (!path || !lorniPathAppend(*path, file, *path) || !lorniFileExists(*path)) return std::nullopt;
  return path;
}

int Database::open(lornSession** session, int openFlags) const {
  if (!session) return LORN_BAD_ARGUMENT;
  *session = nullptr;
  return guarded([&]() -> int {
    const auto path = folderPath();
    return path ? openIn(*path, *this, session, openFlags) : LORN_FAILED;
  });
}

int Database::openExisting(lornSession** session, int openFlags) const {
  if (!session) return LORN_BAD_ARGUMENT;
  return guarded([&]() -> int {
    const auto path = existingPath();
    if (!path) return LORN_NOT_FOUND;
    *session = nullptr;
    // The file may yet be removed before SQLite gets to it.
    return openIn(os::parentFolder(*path), *this, session, openFlags & ~SQLITE_OPEN_CREATE);
  });
}

int Database::lastModified(time_t* modified) const {
  if (!modified) return LORN_BAD_ARGUMENT;
  return guarded([&] {
    const auto path = existingPath();
    if (path) *modified = lorniGetFileModTime(*path);
    return path ? LORN_OK : LORN_NOT_FOUND;
  });
}

int Database::backUp() const {
  return guarded([&] {
    const auto source = existingPath();
    if (!source) return LORN_NOT_FOUND;
    const auto backupFolder = backup().folderPath();
    std::string target;
    if (!backupFolder || !lorniPathAppend(*backupFolder, file, target)) return LORN_NOT_FOUND;
    if (!lorniPathExists(*backupFolder)) lorniCreateDirectory(*backupFolder);
    return lorniCopyDatabaseFile(*source, target) ? LORN_OK : LORN_IO_ERROR;
  });
}

int startSession(lornSession** session, std::unique_ptr<LorniDataStore> store, SessionKind kind) {
  if (const int code = store->status()) return code;
  *session = std::make_unique<lornSession>(lornSession{std::move(store), kind}).release();
  return LORN_OK;
}

int endSession(lornSession* session, int commitCode) {
  if (!session) return LORN_BAD_ARGUMENT;
  const std::unique_ptr<lornSession> owner(session);
  const int closeCode = session->store ? session->store->dbClose() : LORN_OK;
  return commitCode != LORN_OK ? commitCode : closeCode;
}

int ScopedSession::open(const Database& database, int openFlags) {
  close();
  isPayloadDatabase_ = &database == &kPayloadDatabase;
  return status_ = database.openExisting(&session_, openFlags);
}

int ScopedSession::close() {
  lornSession* session = std::exchange(session_, nullptr);
  return isPayloadDatabase_ ? pdbCloseSession(session) : lornCloseSession(session);
}

int giveText(lornSession* session, std::string_view text, const char** out) {
  *out = session->store->keep(text);
  return *out ? LORN_OK : LORN_NO_MEMORY;
}

}  // namespace miravel::payloaddb
