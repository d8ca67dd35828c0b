// The exported functions that read and change the payload database.
#include "miravel/pdb.h"

#include <ctime>

#include "payloaddb/session.h"

using namespace miravel::payloaddb;

namespace {

bool isDependencyType(lornPayloadConstraint type) { return type >= PDB_CONFLICTS && type <= PDB_LOAD_LANG_PACK; }

bool mayBeAskedFor(lornPayloadConstraint type) { return isDependencyType(type) && type != PDB_REQUIRES; }

int addDependencies(lornSession* session, const char* payloadID, lornPayloadConstraint type, lornList others) {
  for (const char* other : entries(others)) {
    if (const int code = pdbAddPayloadDependency(session, payloadID, type, other)) return code;
  }
  return LORN_OK;
}

// What a visitor answers when it has found what it looked for: the walk ends there, successfully.
constexpr int kStopVisiting = -1;

// Calls `visit` for each registered payload that the dependency query lists, until it answers other than LORN_OK.
template <typename Visit>
int forEachRegistered(decltype(pdbGetPayloadDependency)* query, lornSession* session, const char* payloadID,
                      lornPayloadConstraint type, Visit visit) {
  lornList others = nullptr;
  if (const int code = allowNotFound(query(session, payloadID, type, &others))) return code;
  for (const char* other : entries(others)) {
    int state = 0;
    const int code = pdbGetInstallState(session, other, &state);
    if (const int outcome = code == LORN_OK ? visit(other) : allowNotFound(code)) {
      return outcome == kStopVisiting ? LORN_OK : outcome;
    }
  }
  return LORN_OK;
}

int refuseConflicts(lornSession* session, const char* payloadID) {
  const auto refuse = [](const char*) -> int { return LORN_CONFLICT; };
  if (const int code = forEachRegistered(pdbGetPayloadDependencyReverse, session, payloadID, PDB_CONFLICTS, refuse)) {
    return code;
  }
  return forEachRegistered(pdbGetPayloadDependency, session, payloadID, PDB_CONFLICTS, refuse);
}

// A payload gets one successor, the first, but may itself supersede many.
int recordSuccession(lornSession* session, const char* payloadID) {
  const auto addSuccessor = [&](const char* newer) {
    const int code = pdbAddUpgradedPayloads(session, payloadID, newer);
    return code == LORN_OK ? kStopVisiting : code;
  };
  const auto addPredecessor = [&](const char* older) { return pdbAddUpgradedPayloads(session, older, payloadID); };
  if (const int code =
          forEachRegistered(pdbGetPayloadDependencyReverse, session, payloadID, PDB_UPGRADES, addSuccessor)) {
    return code;
  }
  return forEachRegistered(pdbGetPayloadDependency, session, payloadID, PDB_UPGRADES, addPredecessor);
}

}  // namespace

int pdbOpenSession(lornSession** session, int openFlags) { return kPayloadDatabase.open(session, openFlags); }

int pdbOpenSessionNoCreate(lornSession** session, int openFlags) {
  if (session) *session = nullptr;
  return kPayloadDatabase.openExisting(session, openFlags);
}

int pdbCloseSession(lornSession* session) { return endSession(session, pdbSessionCommit(session)); }

int pdbSessionCommit(lornSession* session) {
  if (const int code = lornSessionCommit(session)) return code;
  lornBackup();
  return LORN_OK;
}

int pdbSessionRollback(lornSession* session) { return lornSessionRollback(session); }

int pdbGetLastModTime(time_t* modified) { return kPayloadDatabase.lastModified(modified); }

int pdbBackup() { return kPayloadDatabase.backUp(); }

int pdbGetPayloads(lornSession* session, int installState, lornList* payloadIDs) {
  if (installState < PDB_REGISTERED || installState > PDB_ANY_STATE) return LORN_BAD_ARGUMENT;
  if (installState == PDB_ANY_STATE) {
    return selectList(session, payloadIDs, "SELECT DISTINCT PayloadID FROM payloads ORDER BY installTime");
  }
  return selectList(session, payloadIDs,
                    "SELECT DISTINCT PayloadID FROM payloads WHERE installState = %d ORDER BY installTime",
                    installState);
}

int pdbGetPayload(lornSession* session, const char* payloadID, pdbPayloadRecord* record) {
  if (!record) return LORN_BAD_ARGUMENT;
  Rows rows;
  const int code = selectRows(session, rows,
                              "SELECT PayloadID, productFamily, productName, version, signature, installState, "
                              "installTime FROM payloads WHERE PayloadID = '%q'",
                              payloadID);
  if (code != LORN_OK) return code;
  const auto row = rows[0];
  *record = {row[0], row[1], row[2], row[3], row[4], leadingNumber(row[5]), leadingNumber(row[6])};
  return LORN_OK;
}

int pdbAddPayload(lornSession* session, const char* payloadID, const char* productFamily, const char* productName,
                  const char* version, const char* signature, lornList conflicts, lornList upgrades) {
  int code = execute(session,
                     "INSERT OR REPLACE INTO payloads (PayloadID, productFamily, productName, version, signature, "
                     "installState, installTime) VALUES ('%q', '%q', '%q', '%q', '%q', %d, %ld)",
                     payloadID, productFamily, productName, version, signature, PDB_REGISTERED, std::time(nullptr));
  if (code == LORN_OK) code = addDependencies(session, payloadID, PDB_CONFLICTS, conflicts);
  if (code == LORN_OK) code = addDependencies(session, payloadID, PDB_UPGRADES, upgrades);
  return code;
}

int pdbRemovePayload(lornSession* session, const char* payloadID) {
  return execute(session,
                 "DELETE FROM payloads WHERE PayloadID = '%q' "
                 "OR PayloadID IN (SELECT payloadIDOriginal FROM upgraded_payloads WHERE payloadIDUpgraded = '%q')",
                 payloadID, payloadID);
}

int pdbGetInstallState(lornSession* session, const char* payloadID, int* installState) {
  if (!installState) return LORN_BAD_ARGUMENT;
  const char* text = nullptr;
  const int code = selectText(session, &text, "SELECT installState FROM payloads WHERE PayloadID = '%q'", payloadID);
  *installState = leadingNumber(text);
  return code;
}

int pdbSetInstallState(lornSession* session, const char* payloadID, int installState) {
  if (installState == PDB_INSTALLED) {
    if (const int code = refuseConflicts(session, payloadID)) return code;
    if (const int code = recordSuccession(session, payloadID)) return code;
  } else if (installState != PDB_REGISTERED) {
    return LORN_BAD_ARGUMENT;
  }
  return execute(session, "UPDATE payloads SET installState = %d, installTime = %ld WHERE PayloadID = '%q'",
                 installState, std::time(nullptr), payloadID);
}

int pdbAddPayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                            const char* payloadIDb) {
  if (!isDependencyType(type)) return LORN_BAD_ARGUMENT;
  return execute(session, "INSERT OR REPLACE INTO dependencies (PayloadID, PayloadIDb, type) VALUES ('%q', '%q', %d)",
                 payloadID, payloadIDb, type);
}

int pdbRemovePayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                               const char* payloadIDb) {
  if (!payloadIDb) {
    return execute(session, "DELETE FROM dependencies WHERE PayloadID = '%q' AND type = %d", payloadID, type);
  }
  return execute(session, "DELETE FROM dependencies WHERE PayloadID = '%q' AND type = %d AND PayloadIDb = '%q'",
                 payloadID, type, payloadIDb);
}

int pdbGetPayloadDependency(lornSession* session, const char* payloadID, lornPayloadConstraint type,
                            lornList* payloadIDs) {
  if (!mayBeAskedFor(type)) return LORN_BAD_ARGUMENT;
  return selectList(session, payloadIDs, "SELECT PayloadIDb FROM dependencies WHERE PayloadID = '%q' AND type = %d",
                    payloadID, type);
}

int pdbGetPayloadDependencyReverse(lornSession* session, const char* payloadIDb, lornPayloadConstraint type,
                                   lornList* payloadIDs) {
  if (!mayBeAskedFor(type)) return LORN_BAD_ARGUMENT;
  return selectList(session, payloadIDs, "SELECT PayloadID FROM dependencies WHERE PayloadIDb = '%q' AND type = %d",
                    payloadIDb, type);
}

int pdbGetPayloadDependencyKeysAndValues(lornSession* session, lornPayloadConstraint type, lornList* pairs) {
  if (!mayBeAskedFor(type)) return LORN_BAD_ARGUMENT;
  return selectList(session, pairs, "SELECT PayloadID, PayloadIDb FROM dependencies WHERE type = %d", type);
}

int pdbGetUpgradedPayloadsKeysAndValues(lornSession* session, lornList* pairs) {
  return selectList(session, pairs, "SELECT payloadIDOriginal, payloadIDUpgraded FROM upgraded_payloads");
}

int pdbAddUpgradedPayloads(lornSession* session, const char* payloadIDOriginal, const char* payloadIDUpgraded) {
  return execute(session,
                 "INSERT OR REPLACE INTO upgraded_payloads (payloadIDOriginal, payloadIDUpgraded) VALUES ('%q', '%q')",
                 payloadIDOriginal, payloadIDUpgraded);
}

int pdbRemoveUpgradePayloads(lornSession* session, const char* payloadIDUpgraded) {
  return allowNotFound(
      execute(session, "DELETE FROM upgraded_payloads WHERE payloadIDUpgraded = '%q'", payloadIDUpgraded));
}

int pdbGetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                      const char** value) {
  return selectText(session, value,
                    "SELECT value FROM payload_data WHERE PayloadID = '%q' AND domain = %d AND key = '%q'", payloadID,
                    domain, key);
}

int pdbGetPayloadDataKeys(lornSession* session, const char* payloadID, mdbDomain domain, lornList* keys) {
  return selectList(session, keys, "SELECT key FROM payload_data WHERE PayloadID = '%q' AND domain = %d", payloadID,
                    domain);
}

int pdbGetPayloadDataKeysAndValues(lornSession* session, const char* payloadID, mdbDomain domain, lornList* pairs) {
  return selectList(session, pairs, "SELECT key, value FROM payload_data WHERE PayloadID = '%q' AND domain = %d",
                    payloadID, domain);
}

int pdbSetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                      const char* value) {
  if (!value) return pdbRemovePayloadData(session, payloadID, domain, key);
  return execute(session,
                 "INSERT OR REPLACE INTO payload_data (PayloadID, domain, key, value) VALUES ('%q', %d, '%q', '%q')",
                 payloadID, domain, key, value);
}

int pdbRemovePayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key) {
  return execute(session, "DELETE FROM payload_data WHERE PayloadID = '%q' AND domain = %d AND key = '%q'", payloadID,
                 domain, key);
}

int pdbRemovePayloadDomainData(lornSession* session, const char* payloadID, mdbDomain domain) {
  if (domain > MDB_DOMAIN_FALLBACK) return LORN_BAD_ARGUMENT;
  return execute(session, "DELETE FROM payload_data WHERE PayloadID = '%q' AND domain = %d", payloadID, domain);
}

int pdbGetUserAction(lornSession* session, lornList* triples) {
  return selectList(session, triples, "SELECT product_id, actor, time_action FROM user_actions");
}

int pdbGetUserActionForProductID(lornSession* session, const char* productID, lornList* triples) {
  return selectList(session, triples, "SELECT product_id, actor, time_action FROM user_actions WHERE product_id = '%q'",
                    productID);
}

int pdbSetUserAction(lornSession* session, const char* productID, const char* actor) {
  return execute(session, "INSERT INTO user_actions (product_id, actor, time_action) VALUES ('%q', '%q', '%ld')",
                 productID, actor, std::time(nullptr));
}

int pdbRemoveUserAction(lornSession* session, const char* productID) {
  return execute(session, "DELETE FROM user_actions WHERE product_id = '%q'", productID);
}
