/* The media database, "Media_db.db": the catalogue of products and payloads. Every installation medium carries one, and
 * the machine keeps the union of those it has seen. lorn.h has the result codes and the rules for sessions, texts and
 * lists. In a record, a text that the database holds as NULL is a null pointer. */
#ifndef MIRAVEL_MDB_H
#define MIRAVEL_MDB_H

#include "miravel/lorn.h"

MIRAVEL_BEGIN_DECLS

typedef struct mdbProductRecord {
  const char* ProductID;
  const char* group_name;
  const char* group_family;
  const char* display_name;
} mdbProductRecord;

typedef struct mdbPayloadRecord {
  const char* PayloadID;
  const char* payload_name;
  const char* payload_family;
  const char* payload_version;
  const char* payload_type;
} mdbPayloadRecord;

typedef struct mdbDependencyRecord {
  const char* PayloadID;
  const char* PayloadIDb;
  const char* product_family;
  const char* product_name;
  const char* type;
  const char* version;
} mdbDependencyRecord;

/* Runs on the calling thread. Any answer but 0 cancels. */
typedef int (*mdbProgressCallback)(double percent);

/* The machine's database gets its tables from the first medium, in UpdateLocalMediaDB; opening only upgrades them. */
MIRAVEL_API int mdbOpenSession(lornSession** session, int openFlags);
MIRAVEL_API int mdbOpenSessionNoCreate(lornSession** session, int openFlags);
/* The database in another folder, such as a medium's. */
MIRAVEL_API int mdbOpenSessionWithPath(lornSession** session, const char* folder, bool checkSchema);
MIRAVEL_API int mdbCloseSession(lornSession* session);
MIRAVEL_API int mdbSessionCommit(lornSession* session);
MIRAVEL_API int mdbSessionRollback(lornSession* session);

MIRAVEL_API int mdbGetProductIDList(lornSession* session, lornList* productIDs);
MIRAVEL_API int mdbGetProduct(lornSession* session, const char* productID, mdbProductRecord* record);
MIRAVEL_API int mdbGetProductPayloads(lornSession* session, const char* productID, lornList* payloadIDs);
MIRAVEL_API int mdbGetBrandingData(lornSession* session, const char* productID, const char* resourceType,
                                   const char** data);
/* The version of the deployment engine that a product needs, "5" when it names none. A null productID stands for the
 * first product. */
MIRAVEL_API int mdbGetDEVersion(lornSession* session, const char** version, const char* productID);

MIRAVEL_API int mdbGetPayloads(lornSession* session, lornList* payloadIDs);
MIRAVEL_API int mdbGetPayload(lornSession* session, const char* payloadID, mdbPayloadRecord* record);
MIRAVEL_API int mdbGetPayloadProducts(lornSession* session, const char* payloadID, lornList* productIDs);
MIRAVEL_API int mdbGetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                                  const char** value);
/* The payloads that have this very entry. */
MIRAVEL_API int mdbGetPayloadIDList(lornSession* session, mdbDomain domain, const char* key, const char* value,
                                    lornList* payloadIDs);
/* The payloads of a channel, without its patches. */
MIRAVEL_API int mdbGetPayloadsForInventory(lornSession* session, const char* channelID, lornList* payloadIDs);

/* Pairs of dependency and type. */
MIRAVEL_API int mdbGetDependencyData(lornSession* session, const char* payloadID, lornList* pairs);
/* The array ends with a record whose fields are all null. */
MIRAVEL_API int mdbGetDependencyDataEx(lornSession* session, const char* payloadID,
                                       const mdbDependencyRecord** records);
MIRAVEL_API int mdbGetDependencyPayloadListOfType(lornSession* session, const char* payloadID, const char* type,
                                                  lornList* payloadIDs);

/* A licence text in Base64; one from a medium of the first schema version comes as it was delivered. */
MIRAVEL_API int mdbGetEulaData(lornSession* session, const char* productID, const char* langCode, const char** text);
MIRAVEL_API int mdbGetEulaDataRaw(lornSession* session, const char* productID, const char* langCode,
                                  const char** content);
MIRAVEL_API int mdbGetEulaLanguageList(lornSession* session, const char* productID, lornList* langCodes);

/* The text of the medium's "payloads/setup.xml". */
MIRAVEL_API int GetSetupManifest(lornSession* session, const char* mediaFolder, const char** manifest);

/* Copies or merges the database in a medium's folder into the machine's. The callback is optional; a cancelled call
 * changes nothing. */
MIRAVEL_API int UpdateLocalMediaDB(const char* sourceFolder, mdbProgressCallback progress);
/* Removes from the machine's database what no registered payload needs. */
MIRAVEL_API int mdbPerformCleanup(void);

MIRAVEL_END_DECLS

#endif
