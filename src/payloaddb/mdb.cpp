// The exported functions that open and read a media database.
#include "miravel/mdb.h"

#include <iterator>

#include "os/descriptor.h"
#include "os/paths.h"
#include "payloaddb/base64.h"
#include "payloaddb/files.h"
#include "payloaddb/session.h"

using namespace miravel;
using namespace miravel::payloaddb;

namespace {

constexpr const char* kDefaultEngineVersion = "5";

}  // namespace

int mdbOpenSession(lornSession** session, int openFlags) { return kMediaDatabase.open(session, openFlags); }

int mdbOpenSessionNoCreate(lornSession** session, int openFlags) {
  return kMediaDatabase.openExisting(session, openFlags);
}

int mdbOpenSessionWithPath(lornSession** session, const char* folder, bool checkSchema) {
  if (!session || !folder) return LORN_BAD_ARGUMENT;
  *session = nullptr;
  return guarded([&]() -> int {
    if (!lorniPathExists(folder)) return LORN_FAILED;
    const LorniDataStore::Options options{
        .schemas = gMdbSchemas, .type = schemaType::Media, .skipSetAccess = true, .checkSchema = checkSchema};
    return startSession(session, std::make_unique<LorniDataStore>(folder, kMediaDatabase.file, options),
                        kMediaDatabase.kind);
  });
}

int mdbCloseSession(lornSession* session) { return lornCloseSession(session); }

int mdbSessionCommit(lornSession* session) { return lornSessionCommit(session); }

int mdbSessionRollback(lornSession* session) { return lornSessionRollback(session); }

int mdbGetProductIDList(lornSession* session, lornList* productIDs) {
  return selectList(session, productIDs, "SELECT DISTINCT ProductID FROM Suites");
}

int mdbGetProduct(lornSession* session, const char* productID, mdbProductRecord* record) {
  if (!record) return LORN_BAD_ARGUMENT;
  Rows rows;
  const int code = selectRows(
      session, rows, "SELECT ProductID, group_name, group_family, display_name FROM Suites WHERE ProductID = '%q'",
      productID);
  if (code != LORN_OK) return code;
  const auto row = rows[0];
  *record = {row[0], row[1], row[2], row[3]};
  return LORN_OK;
}

int mdbGetProductPayloads(lornSession* session, const char* productID, lornList* payloadIDs) {
  return selectList(session, payloadIDs, "SELECT PayloadID FROM SuitePayloads WHERE ProductID = '%q'", productID);
}

int mdbGetBrandingData(lornSession* session, const char* productID, const char* resourceType, const char** data) {
  return selectText(session, data, "SELECT resource_data FROM Branding WHERE ProductID = '%q' AND resource_type = '%q'",
                    productID, resourceType);
}

int mdbGetDEVersion(lornSession* session, const char** version, const char* productID) {
  if (!version) return LORN_BAD_ARGUMENT;
  if (!productID) {
    lornList products = nullptr;
    if (const int code = mdbGetProductIDList(session, &products)) return code;
    productID = products[0];
  }
  const char* value = nullptr;
  if (const int code = allowNotFound(mdbGetPayloadData(session, productID, MDB_DOMAIN_DEFAULT, "DEVersion", &value))) {
    return code;
  }
  *version = value && *value ? value : kDefaultEngineVersion;
  return LORN_OK;
}

int mdbGetPayloads(lornSession* session, lornList* payloadIDs) {
  return selectList(session, payloadIDs, "SELECT DISTINCT PayloadID FROM Payloads");
}

int mdbGetPayload(lornSession* session, const char* payloadID, mdbPayloadRecord* record) {
  if (!record) return LORN_BAD_ARGUMENT;
  Rows rows;
  const int code = selectRows(session, rows,
                              "SELECT PayloadID, payload_name, payload_family, payload_version, payload_type "
                              "FROM Payloads WHERE PayloadID = '%q'",
                              payloadID);
  if (code != LORN_OK) return code;
  const auto row = rows[0];
  *record = {row[0], row[1], row[2], row[3], row[4]};
  return LORN_OK;
}

int mdbGetPayloadProducts(lornSession* session, const char* payloadID, lornList* productIDs) {
  return selectList(session, productIDs, "SELECT ProductID FROM SuitePayloads WHERE PayloadID = '%q'", payloadID);
}

int mdbGetPayloadData(lornSession* session, const char* payloadID, mdbDomain domain, const char* key,
                      const char** value) {
  return selectText(session, value,
                    "SELECT value FROM PayloadData WHERE PayloadID = '%q' AND domain = %d AND key = '%q'", payloadID,
                    domain, key);
}

int mdbGetPayloadIDList(lornSession* session, mdbDomain domain, const char* key, const char* value,
                        lornList* payloadIDs) {
  return selectList(session, payloadIDs,
                    "SELECT PayloadID FROM PayloadData WHERE domain = %d AND key = '%q' AND value = '%q'", domain, key,
                    value);
}

int mdbGetPayloadsForInventory(lornSession* session, const char* channelID, lornList* payloadIDs) {
  return selectList(session, payloadIDs,
                    "SELECT PayloadID FROM PayloadData JOIN Payloads USING (PayloadID) "
                    "WHERE key = 'ChannelID' AND value = '%q' AND payload_type <> 'patch'",
                    channelID);
}

int mdbGetDependencyData(lornSession* session, const char* payloadID, lornList* pairs) {
  return selectList(session, pairs, "SELECT PayloadIDb, type FROM DependencyData WHERE PayloadID = '%q'", payloadID);
}

int mdbGetDependencyDataEx(lornSession* session, const char* payloadID, const mdbDependencyRecord** records) {
  if (!records) return LORN_BAD_ARGUMENT;
  Rows rows;
  const int code = selectRows(session, rows,
                              "SELECT PayloadID, PayloadIDb, product_family, product_name, type, version "
                              "FROM DependencyData WHERE PayloadID = '%q'",
                              payloadID);
  if (code != LORN_OK) return code;
  auto* array = session->store->allocBuffer<mdbDependencyRecord>(rows.size() + 1);
  if (!array) return LORN_NO_MEMORY;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto row = rows[i];
    array[i] = {row[0], row[1], row[2], row[3], row[4], row[5]};
  }
  *records = array;
  return LORN_OK;
}

int mdbGetDependencyPayloadListOfType(lornSession* session, const char* payloadID, const char* type,
                                      lornList* payloadIDs) {
  return selectList(session, payloadIDs,
                    "SELECT DISTINCT PayloadIDb FROM DependencyData WHERE PayloadID = '%q' AND type = '%q'", payloadID,
                    type);
}

int mdbGetEulaData(lornSession* session, const char* productID, const char* langCode, const char** text) {
  if (mdbGetEulaDataRaw(session, productID, langCode, text) != LORN_OK) {
    return selectText(session, text, "SELECT eula FROM EULA_Files WHERE productID = '%q' AND langCode = '%q'",
                      productID, langCode);
  }
  return guarded([&] {
    const std::string_view content = *text;
    std::string encoded;
    OXL::Base64Encode(content.begin(), content.end(), std::back_inserter(encoded));
    return giveText(session, encoded, text);
  });
}

int mdbGetEulaDataRaw(lornSession* session, const char* productID, const char* langCode, const char** content) {
  return selectText(session, content,
                    "SELECT Content FROM EULA_Ref JOIN EULA_Content USING (eula_hash) "
                    "WHERE productID = '%q' AND langCode = '%q'",
                    productID, langCode);
}

int mdbGetEulaLanguageList(lornSession* session, const char* productID, lornList* langCodes) {
  const auto languagesIn = [&](const char* table) {
    return selectList(session, langCodes, "SELECT DISTINCT langCode FROM %s WHERE productID = '%q'", table, productID);
  };
  return languagesIn("EULA_Ref") == LORN_OK ? LORN_OK : languagesIn("EULA_Files");
}

int GetSetupManifest(lornSession* session, const char* mediaFolder, const char** manifest) {
  if (!mediaFolder || !manifest) return LORN_BAD_ARGUMENT;
  if (const int code = checkSession(session)) return code;
  return guarded([&]() -> int {
    if (!lorniPathExists(mediaFolder)) return LORN_NOT_FOUND;
    const auto file = os::Descriptor::openRegular(os::joinPath(mediaFolder, "payloads/setup.xml"), O_RDONLY);
    if (!file) return LORN_NOT_FOUND;
    const auto content = file->readToEnd();
    return content ? giveText(session, *content, manifest) : LORN_IO_ERROR;
  });
}
