/* What the database functions share, and the three databases of the installer technology: configuration ("rvt.db"),
 * cache ("cache.db") and payload services ("lorn.db").
 *
 * The files lie below "Yarvo" in the machine's Application Support folder and are shared with other programs; only
 * root creates their folders. A function answers with one of the LORN_ codes, and with LORN_BAD_ARGUMENT for a null
 * pointer that is not said to be optional. Texts are UTF-8.
 *
 * A session is used by one thread at a time. The texts and lists that it hands out are its own and live until it is
 * closed. A list ends with a null entry; when it would be empty, the result is LORN_NOT_FOUND. The first write opens a
 * transaction, which lasts until the commit, the rollback or the close. Closing commits, and always frees the session.
 */
#ifndef MIRAVEL_LORN_H
#define MIRAVEL_LORN_H

#include <stdbool.h>
#include <time.h>

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

enum {
  LORN_OK = 0,
  LORN_FAILED = 1,
  LORN_NO_MEMORY = 3,
  LORN_IO_ERROR = 4, /* Also a damaged database or a full disk. */
  LORN_MISSING = 5,  /* A schema step is missing, or "lorn.db" is while its backup exists. */
  LORN_CONSTRAINT = 6,
  LORN_NOT_FOUND = 8,
  LORN_NO_STORE = 9,
  LORN_BAD_ARGUMENT = 10,
  LORN_NO_PERMISSION = 11,
  LORN_SQLITE_ERROR = 12,
  LORN_SCHEMA_TOO_NEW = 13,
  LORN_BUSY = 14, /* Another connection kept the file locked for two seconds. */
  LORN_CONFLICT = 16,
  LORN_CANCELLED = 18,
  LORN_COPY_FAILED = -16
};

/* Open flags. The values are SQLite's. */
enum { LORN_OPEN_READ_ONLY = 1, LORN_OPEN_READ_WRITE = 6 /* Creates a missing file. */ };

typedef struct lornSession lornSession;
typedef const char* const* lornList;

/* Key/value data is kept apart by domain. */
typedef int mdbDomain;
enum { MDB_DOMAIN_DEFAULT = 0, MDB_DOMAIN_FALLBACK = 5 /* Read when the default domain has no such entry. */ };

/* A failed open leaves no session. The NoCreate forms give LORN_NOT_FOUND for a missing file. */
MIRAVEL_API int lornOpenSession(lornSession** session, bool readOnly);
MIRAVEL_API int lornOpenSessionNoCreate(lornSession** session, bool readOnly);
MIRAVEL_API int lornCloseSession(lornSession* session);
MIRAVEL_API int lornSessionCommit(lornSession* session);
MIRAVEL_API int lornSessionRollback(lornSession* session);
MIRAVEL_API int lornGetLastModTime(time_t* modified);
/* Copies the file into the folder "backup". A failure leaves the earlier copy as it was; so does a lock that another
 * program holds on the file, which is not waited for. */
MIRAVEL_API int lornBackup(void);
/* LORN_MISSING when the database should be restored from its backup. */
MIRAVEL_API int lornVerifyIntegrity(void);

/* These two also bring the cache database into being. When that fails they give LORN_BAD_ARGUMENT together with an
 * open session, which the caller uses and closes as usual. */
MIRAVEL_API int rvtOpenSession(lornSession** session, bool readOnly);
MIRAVEL_API int rvtOpenSessionNoCreate(lornSession** session, bool readOnly);
/* Every user may write the cache database. */
MIRAVEL_API int rvtOpenCacheSession(lornSession** session, bool readOnly);
MIRAVEL_API int rvtOpenCacheSessionNoCreate(lornSession** session, bool readOnly);
MIRAVEL_API int rvtCloseSession(lornSession* session);
MIRAVEL_API int rvtSessionCommit(lornSession* session);
MIRAVEL_API int rvtSessionRollback(lornSession* session);
MIRAVEL_API int rvtGetLastModTime(time_t* modified);
MIRAVEL_API int rvtCacheGetLastModTime(time_t* modified);

/* The key/value store of the configuration and cache databases. Setting a null value removes the entry. */
MIRAVEL_API int rvtGetDomainData(lornSession* session, int domain, const char* subdomain, const char* key,
                                 const char** value);
MIRAVEL_API int rvtSetDomainData(lornSession* session, int domain, const char* subdomain, const char* key,
                                 const char* value);
MIRAVEL_API int rvtRemoveDomainData(lornSession* session, int domain, const char* subdomain, const char* key);
MIRAVEL_API int rvtGetDomainDataKeys(lornSession* session, int domain, const char* subdomain, lornList* keys);
MIRAVEL_API int rvtGetDomainDataSubdomains(lornSession* session, int domain, lornList* subdomains);

MIRAVEL_END_DECLS

#endif
