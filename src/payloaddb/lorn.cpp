// The exported functions of the payload-services, configuration and cache databases.
#include "miravel/lorn.h"

#include "payloaddb/session.h"

using namespace miravel::payloaddb;

namespace {

int flagsFor(bool readOnly) { return readOnly ? LORN_OPEN_READ_ONLY : LORN_OPEN_READ_WRITE; }

// Only root can create the cache that every user writes, so each open of the configuration takes the chance.
int provideCache() {
  lornSession* cache = nullptr;
  rvtOpenCacheSession(&cache, false);
  return lornCloseSession(cache);
}

}  // namespace

int lornOpenSession(lornSession** session, bool readOnly) { return kLornDatabase.open(session, flagsFor(readOnly)); }

int lornOpenSessionNoCreate(lornSession** session, bool readOnly) {
  return kLornDatabase.openExisting(session, flagsFor(readOnly));
}

int lornCloseSession(lornSession* session) { return endSession(session, lornSessionCommit(session)); }

int lornSessionCommit(lornSession* session) {
  if (!session) return LORN_BAD_ARGUMENT;
  return session->store ? session->store->commit() : LORN_OK;
}

int lornSessionRollback(lornSession* session) {
  if (!session) return LORN_BAD_ARGUMENT;
  return session->store ? session->store->rollback() : LORN_OK;
}

int lornGetLastModTime(time_t* modified) { return kLornDatabase.lastModified(modified); }

int lornBackup() { return kLornDatabase.backUp(); }

int lornVerifyIntegrity() {
  return guarded(
      [] { return !kLornDatabase.existingPath() && kLornDatabase.backup().existingPath() ? LORN_MISSING : LORN_OK; });
}

int rvtOpenSession(lornSession** session, bool readOnly) {
  if (const int code = kRvtDatabase.open(session, flagsFor(readOnly))) return code;
  return provideCache();
}

int rvtOpenSessionNoCreate(lornSession** session, bool readOnly) {
  if (const int code = kRvtDatabase.openExisting(session, flagsFor(readOnly))) return code;
  return provideCache();
}

int rvtOpenCacheSession(lornSession** session, bool readOnly) {
  return kCacheDatabase.open(session, flagsFor(readOnly));
}

int rvtOpenCacheSessionNoCreate(lornSession** session, bool readOnly) {
  return kCacheDatabase.openExisting(session, flagsFor(readOnly));
}

int rvtCloseSession(lornSession* session) { return lornCloseSession(session); }

int rvtSessionCommit(lornSession* session) { return lornSessionCommit(session); }

int rvtSessionRollback(lornSession* session) { return lornSessionRollback(session); }

int rvtGetLastModTime(time_t* modified) { return kRvtDatabase.lastModified(modified); }

int rvtCacheGetLastModTime(time_t* modified) { return kCacheDatabase.lastModified(modified); }

int rvtGetDomainData(lornSession* session, int domain, const char* subdomain, const char* key, const char** value) {
  return selectText(session, value,
                    "SELECT value FROM domain_data WHERE domain = %d AND subDomain = '%q' AND key = '%q'", domain,
                    subdomain, key);
}

int rvtSetDomainData(lornSession* session, int domain, const char* subdomain, const char* key, const char* value) {
  if (!value) return rvtRemoveDomainData(session, domain, subdomain, key);
  return execute(session,
                 "INSERT OR REPLACE INTO domain_data (domain, subDomain, key, value) VALUES (%d, '%q', '%q', '%q')",
                 domain, subdomain, key, value);
}

int rvtRemoveDomainData(lornSession* session, int domain, const char* subdomain, const char* key) {
  return execute(session, "DELETE FROM domain_data WHERE domain = %d AND subDomain = '%q' AND key = '%q'", domain,
                 subdomain, key);
}

int rvtGetDomainDataKeys(lornSession* session, int domain, const char* subdomain, lornList* keys) {
  return selectList(session, keys, "SELECT key FROM domain_data WHERE domain = %d AND subDomain = '%q'", domain,
                    subdomain);
}

int rvtGetDomainDataSubdomains(lornSession* session, int domain, lornList* subdomains) {
  return selectList(session, subdomains, "SELECT DISTINCT subDomain FROM domain_data WHERE domain = %d", domain);
}
