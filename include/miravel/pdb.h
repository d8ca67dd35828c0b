/* The payload database, "pdb.db": which payloads the installers have registered on this machine, in which state, and
 * how they depend on each other. lorn.h has the result codes and the rules for sessions, texts and lists. */
#ifndef MIRAVEL_PDB_H
#define MIRAVEL_PDB_H

#include <stddef.h>

#include "miravel/lorn.h"

MIRAVEL_BEGIN_DECLS

/* Install states. Other programs also write 1 and 3. */
enum { PDB_REGISTERED = 0, PDB_INSTALLED = 2, PDB_ANY_STATE = 4 /* For pdbGetPayloads only. */ };

/* What the disk says about an installed payload. */
enum { PDB_DETECTED_UNKNOWN = 0, PDB_DETECTED_IN_PLACE = 1, PDB_DETECTED_MOVED = 2, PDB_DETECTED_MISSING = 3 };

/* How one payload stands to another. A pair has one type at a time. PDB_REQUIRES can be stored but not asked for. */
typedef int lornPayloadConstraint;
enum {
  PDB_CONFLICTS = 0,
  PDB_UPGRADES = 1,
  PDB_REQUIRES = 2,
  PDB_REQUIRED = 3,
  PDB_CRITICAL = 4,
  PDB_RECOMMENDED = 5,
  PDB_LOAD_PATCH = 6,
  PDB_LOAD_LANG_PACK = 7
};

/* A text that the database holds as NULL is a null pointer. */
typedef struct pdbPayloadRecord {
  const char* payloadID;
  const char* productFamily;
  const char* productName;
  const char* version;
  const char* signature;
  int installState;
  int installTime; /* Seconds since 1970. */
} pdbPayloadRecord;

MIRAVEL_API int pdbOpenSession(lornSession** session, int openFlags);
MIRAVEL_API int pdbOpenSessionNoCreate(lornSession** session, int openFlags);
/* Closing and committing also run lornBackup. */
MIRAVEL_API int pdbCloseSession(lornSession* session);
MIRAVEL_API int pdbSessionCommit(lornSession* session);
MIRAVEL_API int pdbSessionRollback(lornSession* session);
MIRAVEL_API int pdbGetLastModTime(time_t* modified);
MIRAVEL_API int pdbBackup(void);

/* Oldest first. */
MIRAVEL_API int pdbGetPayloads(lornSession* session, int installState, lornList* payloadIDs);
MIRAVEL_API int pdbGetPayload(lornSession* session, const char* payloadID, pdbPayloadRecord* record);
/* Registers a payload, or registers it anew, as not installed. The two lists are optional. */
MIRAVEL_API int pdbAddPayload(lornSession* session, const char* payloadID, const char* productFamily,
                              const char* productName, const char* version, const char* signature, lornList conflicts,
                              lornList upgrades);
/* Takes with it its data, its dependencies and the payloads that it superseded. */
MIRAVEL_API int pdbRemovePayload(lornSession* session, const char* payloadID);

MIRAVEL_API int pdbGetInstallState(lornSession* session, const char* payloadID, int* installState);
/* Takes PDB_REGISTERED or PDB_INSTALLED. The latter records which payloads supersede which, and is refused with
 * LORN_CONFLICT while a conflicting payload is registered. */
MIRAVEL_API int pdbSetInstallState(lornSession* session, const char* payloadID, int installState);

MIRAVEL_API int pdbAddPayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                                        const char* payloadIDb);
/* A null payloadIDb removes all of that type. */
MIRAVEL_API int pdbRemovePayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                                           const char* payloadIDb);
MIRAVEL_API int pdbGetPayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                                        lornList* payloadIDs);
MIRAVEL_API int pdbGetPayloadDependencyReverse(lornSession* session, const char* payloadIDb, lornPayloadConstraint type,
                                               lornList* payloadIDs);
/* Pairs of dependent and dependency. */
MIRAVEL_API int pdbGetPayloadDependencyKeysAndValues(lornSession* session, lornPayloadConstraint type, lornList* pairs);

/* Pairs of superseded payload and successor. */
MIRAVEL_API int pdbGetUpgradedPayloadsKeysAndValues(lornSession* session, lornList* pairs);
MIRAVEL_API int pdbAddUpgradedPayloads(lornSession* session, const char* payloadIDOriginal,
                                       const char* payloadIDUpgraded);
MIRAVEL_API int pdbRemoveUpgradePayloads(lornSession* session, const char* payloadIDUpgraded);

/* The data of a registered payload. Setting a null value removes the entry. */
MIRAVEL_API int pdbGetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                                  const char** value);
MIRAVEL_API int pdbGetPayloadDataKeys(lornSession* session, const char* payloadID, mdbDomain domain, lornList* keys);
MIRAVEL_API int pdbGetPayloadDataKeysAndValues(lornSession* session, const char* payloadID, mdbDomain domain,
                                               lornList* pairs);
MIRAVEL_API int pdbSetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                                  const char* value);
MIRAVEL_API int pdbRemovePayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key);
MIRAVEL_API int pdbRemovePayloadDomainData(lornSession* session, const char* payloadID, mdbDomain domain);

/* The log of user actions: triples of product, actor and seconds since 1970. */
MIRAVEL_API int pdbGetUserAction(lornSession* session, lornList* triples);
MIRAVEL_API int pdbGetUserActionForProductID(lornSession* session, const char* productID, lornList* triples);
MIRAVEL_API int pdbSetUserAction(lornSession* session, const char* productID, const char* actor);
MIRAVEL_API int pdbRemoveUserAction(lornSession* session, const char* productID);

/* Looks on the disk for an installed payload, going by its data: "INSTALLDIR" is the recorded folder, "OXLConfigPath" a
 * file that the payload installed, "KeyFolder" one of its folders written as "[INSTALLDIR]/...", and "KeyFolderAlias"
 * the alias of that folder. For a payload that is not installed, installDir is left alone. */
MIRAVEL_API int pdbGetInstalledPayloadState(lornSession* session, const char* payloadID, int* detectedState,
                                            const char** installDir);
/* The same whatever the install state. With `update`, the new place of a moved payload is recorded. */
MIRAVEL_API int pdbGetSetInstalledPayloadState(lornSession* session, const char* payloadID, int* detectedState,
                                               const char** installDir, bool update);
/* True when a payload of the channel is on the disk and none is missing. */
MIRAVEL_API int pdbCanApplyUpdateForInventory(lornSession* session, const char* channelID, bool* canApply);

/* The program that starts a payload, or the application named by "identifier,version,extension". The buffer is
 * optional and a path that does not fit is cut; *size is the buffer's size before and the path's full length after.
 * An application whose CFBundleExecutable is not one plain name, or is "." or "..", has none: LORN_NOT_FOUND. */
MIRAVEL_API int pdbGetAppLaunchPath(const char* payloadID, char* buffer, size_t* size);

/* Writes the text for "KeyFolderAlias", by which a folder is found again after a move. Not a result code: 1 when it was
 * written, else 0. PDB_ALIAS_CAPACITY bytes are always enough. */
enum { PDB_ALIAS_CAPACITY = 8192 };
MIRAVEL_API int pdbGetAliasDataForFile(const char* path, char* buffer, size_t size);

MIRAVEL_END_DECLS

#endif
