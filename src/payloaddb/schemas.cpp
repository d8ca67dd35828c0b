#include "payloaddb/schemas.h"

// SQLite's foreign-key checking stays off in every database: the triggers carry the rules.

namespace miravel::payloaddb {
namespace {

constexpr const char* kMetaTable = R"sql(
CREATE TABLE IF NOT EXISTS rvt_meta (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (key));
)sql";

constexpr const char* kVersionOne = R"sql(
INSERT INTO rvt_meta VALUES ('schema_version', 1), ('schema_compatibility_version', 1);
)sql";

// The media database.

constexpr const char* kMediaCatalogue = R"sql(
CREATE TABLE Suites (
  ProductID TEXT NOT NULL,
  group_name TEXT NOT NULL,
  group_family TEXT NOT NULL,
  display_name TEXT NOT NULL,
  PRIMARY KEY (ProductID));
CREATE TABLE SuitePayloads (
  ProductID TEXT NOT NULL REFERENCES Suites (ProductID),
  PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID),
  PRIMARY KEY (ProductID, PayloadID));
CREATE TABLE Payloads (
  PayloadID TEXT NOT NULL,
  payload_family TEXT NOT NULL,
  payload_name TEXT NOT NULL,
  payload_version TEXT NOT NULL,
  payload_type TEXT NOT NULL,
  PRIMARY KEY (PayloadID));
CREATE TABLE Branding (
  ProductID TEXT NOT NULL REFERENCES Suites (ProductID),
  resource_type TEXT NOT NULL,
  resource_data TEXT NOT NULL,
  PRIMARY KEY (ProductID, resource_type));
CREATE TABLE PayloadData (
  PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID),
  domain TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (PayloadID, domain, key));
CREATE TABLE DependencyData (
  PayloadID TEXT NOT NULL REFERENCES Payloads (PayloadID),
  PayloadIDb TEXT,
  type TEXT NOT NULL,
  product_family TEXT,
  product_name TEXT,
  version TEXT,
  PRIMARY KEY (PayloadID, PayloadIDb, type, product_family, product_name, version));
CREATE TABLE EULA_Files (
  productID TEXT NOT NULL,
  langCode TEXT NOT NULL,
  eula TEXT NOT NULL,
  PRIMARY KEY (productID, langCode));

CREATE TRIGGER ctd_Suites BEFORE DELETE ON Suites BEGIN
  DELETE FROM SuitePayloads WHERE ProductID = OLD.ProductID;
END;
CREATE TRIGGER ctd_Payloads BEFORE DELETE ON Payloads BEGIN
  DELETE FROM DependencyData WHERE PayloadID = OLD.PayloadID;
  DELETE FROM PayloadData WHERE PayloadID = OLD.PayloadID;
  DELETE FROM Branding WHERE ProductID = OLD.PayloadID;
  DELETE FROM EULA_Files WHERE productID = OLD.PayloadID;
  DELETE FROM SuitePayloads WHERE PayloadID = OLD.PayloadID;
END;
CREATE TRIGGER cti_PayloadData BEFORE INSERT ON PayloadData BEGIN
  SELECT RAISE(ABORT, 'cti_PayloadData: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER ctu_PayloadData BEFORE UPDATE ON PayloadData BEGIN
  SELECT RAISE(ABORT, 'ctu_PayloadData: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER cti_DependencyData BEFORE INSERT ON DependencyData BEGIN
  SELECT RAISE(ABORT, 'cti_DependencyData: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER ctu_DependencyData BEFORE UPDATE ON DependencyData BEGIN
  SELECT RAISE(ABORT, 'ctu_DependencyData: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM Payloads WHERE PayloadID = NEW.PayloadID);
END;
)sql";

constexpr const char* kMediaSharedLicences = R"sql(
CREATE TABLE IF NOT EXISTS EULA_Ref (
  productID TEXT NOT NULL,
  langCode TEXT NOT NULL,
  eula_hash TEXT NOT NULL,
  PRIMARY KEY (productID, langCode));
CREATE TABLE IF NOT EXISTS EULA_Content (
  eula_hash TEXT NOT NULL,
  Content TEXT NOT NULL,
  PRIMARY KEY (eula_hash));

CREATE TRIGGER IF NOT EXISTS ctd_Payloads_v2 BEFORE DELETE ON Payloads BEGIN
  DELETE FROM EULA_Ref WHERE productID = OLD.PayloadID;
END;
CREATE TRIGGER IF NOT EXISTS ctd_eula_content AFTER DELETE ON EULA_Ref BEGIN
  DELETE FROM EULA_Content WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Ref);
END;

INSERT OR REPLACE INTO rvt_meta VALUES ('schema_version', 2), ('schema_compatibility_version', 1);
)sql";

constexpr const char* kMediaLicenceVersions = R"sql(
CREATE TABLE IF NOT EXISTS EULA_Version (
  eula_hash TEXT NOT NULL,
  Version TEXT NOT NULL,
  Reserved TEXT,
  PRIMARY KEY (eula_hash));

CREATE TRIGGER IF NOT EXISTS ctd_eula_version AFTER DELETE ON EULA_Content BEGIN
  DELETE FROM EULA_Version WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Content);
END;

INSERT OR REPLACE INTO rvt_meta VALUES ('schema_version', 3), ('schema_compatibility_version', 1);
)sql";

constexpr const char* gmediadbSchema_v1[] = {kMediaCatalogue};
constexpr const char* gmediadbSchema_v2[] = {kMetaTable, kMediaSharedLicences};
constexpr const char* gmediadbSchema_v3[] = {kMediaLicenceVersions};
constexpr SchemaStep kMdbSteps[] = {gmediadbSchema_v1, gmediadbSchema_v2, gmediadbSchema_v3};

// The payload database. Existing files refer to "dependency_types", a table that none of them has; ours match them.

constexpr const char* kPayloadRegister = R"sql(
CREATE TABLE payloads (
  PayloadID TEXT NOT NULL,
  productFamily TEXT,
  productName TEXT,
  version TEXT,
  signature TEXT,
  installState INT NOT NULL DEFAULT 0,
  installTime INT,
  PRIMARY KEY (PayloadID));
CREATE TABLE dependencies (
  PayloadID TEXT NOT NULL REFERENCES payloads (PayloadID) ON DELETE CASCADE,
  PayloadIDb TEXT NOT NULL,
  type INTEGER NOT NULL REFERENCES dependency_types (type),
  PRIMARY KEY (PayloadID, PayloadIDb));
CREATE TABLE dependency_type (
  type INTEGER NOT NULL,
  description TEXT NOT NULL,
  PRIMARY KEY (type));
CREATE TABLE payload_data (
  PayloadID TEXT NOT NULL REFERENCES payloads (PayloadID),
  domain TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY (PayloadID, domain, key));
CREATE TABLE upgraded_payloads (
  payloadIDOriginal TEXT NOT NULL,
  payloadIDUpgraded TEXT NOT NULL REFERENCES payloads (PayloadID),
  PRIMARY KEY (payloadIDOriginal, payloadIDUpgraded));
CREATE TABLE user_actions (
  product_id TEXT NOT NULL,
  actor TEXT,
  time_action TEXT NOT NULL);

CREATE TRIGGER ctd_payloads BEFORE DELETE ON payloads BEGIN
  DELETE FROM dependencies WHERE PayloadID = OLD.PayloadID;
  DELETE FROM payload_data WHERE PayloadID = OLD.PayloadID;
END;
CREATE TRIGGER cti_dependencies BEFORE INSERT ON dependencies BEGIN
  SELECT RAISE(ABORT, 'cti_dependencies: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER ctu_dependencies BEFORE UPDATE ON dependencies BEGIN
  SELECT RAISE(ABORT, 'ctu_dependencies: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER cti_payload_data BEFORE INSERT ON payload_data BEGIN
  SELECT RAISE(ABORT, 'cti_payload_data: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID);
END;
CREATE TRIGGER ctu_payload_data BEFORE UPDATE ON payload_data BEGIN
  SELECT RAISE(ABORT, 'ctu_payload_data: PayloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM payloads WHERE PayloadID = NEW.PayloadID);
END;
)sql";

constexpr const char* kDependencyTypes = R"sql(
INSERT INTO dependency_type VALUES
  (0, 'Conflicts'), (1, 'Upgrades'), (2, 'Requires'), (3, 'Required'),
  (4, 'Critical'), (5, 'Recommended'), (6, 'loadPatch'), (7, 'loadLangPack');
)sql";

constexpr const char* gpdbSchema_v1[] = {kMetaTable, kPayloadRegister, kVersionOne, kDependencyTypes};
constexpr SchemaStep kPdbSteps[] = {gpdbSchema_v1};

// What the configuration and payload-services databases share.

constexpr const char* kKelpTables = R"sql(
CREATE TABLE kelp_collection (
  collectionID TEXT NOT NULL,
  collectionPayloadID TEXT NOT NULL REFERENCES kelp_payload (payloadID) ON DELETE RESTRICT,
  tsInstalled INT,
  tsModified INT,
  PRIMARY KEY (collectionID));
CREATE TABLE kelp_collection_payload (
  collectionID TEXT NOT NULL REFERENCES kelp_collection (collectionID) ON DELETE CASCADE,
  payloadID TEXT NOT NULL REFERENCES kelp_payload (payloadID) ON DELETE RESTRICT,
  installState INT NOT NULL DEFAULT 0,
  tsInstalled INTEGER,
  PRIMARY KEY (collectionID, payloadID));
CREATE TABLE kelp_payload_constraint (
  payloadID TEXT NOT NULL REFERENCES kelp_payload (payloadID) ON DELETE CASCADE,
  payloadIDb TEXT NOT NULL,
  constraintType INTEGER NOT NULL,
  PRIMARY KEY (payloadID, payloadIDb, constraintType));
CREATE TABLE collection_data (
  collectionID TEXT NOT NULL REFERENCES kelp_collection (collectionID),
  domain TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY (collectionID, domain, key));
CREATE TABLE payload_data (
  payloadID TEXT NOT NULL REFERENCES kelp_payload (payloadID),
  domain TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY (payloadID, domain, key));
)sql";

constexpr const char* kKelpDataTriggers = R"sql(
CREATE TRIGGER cti_collection_data BEFORE INSERT ON collection_data BEGIN
  SELECT RAISE(ABORT, 'cti_collection_data: collectionID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_collection WHERE collectionID = NEW.collectionID);
END;
CREATE TRIGGER ctu_collection_data BEFORE UPDATE ON collection_data BEGIN
  SELECT RAISE(ABORT, 'ctu_collection_data: collectionID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_collection WHERE collectionID = NEW.collectionID);
END;
CREATE TRIGGER cti_payload_data BEFORE INSERT ON payload_data BEGIN
  SELECT RAISE(ABORT, 'cti_payload_data: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
CREATE TRIGGER ctu_payload_data BEFORE UPDATE ON payload_data BEGIN
  SELECT RAISE(ABORT, 'ctu_payload_data: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
)sql";

constexpr const char* kKelpLinkTriggers = R"sql(
CREATE TRIGGER cti_kelp_collection_payload BEFORE INSERT ON kelp_collection_payload BEGIN
  SELECT RAISE(ABORT, 'cti_kelp_collection_payload: collectionID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_collection WHERE collectionID = NEW.collectionID);
  SELECT RAISE(ABORT, 'cti_kelp_collection_payload: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
CREATE TRIGGER ctu_kelp_collection_payload BEFORE UPDATE ON kelp_collection_payload BEGIN
  SELECT RAISE(ABORT, 'ctu_kelp_collection_payload: collectionID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_collection WHERE collectionID = NEW.collectionID);
  SELECT RAISE(ABORT, 'ctu_kelp_collection_payload: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
CREATE TRIGGER ctd_kelp_collection_payload BEFORE DELETE ON kelp_collection_payload WHEN OLD.installState <> 0 BEGIN
  SELECT RAISE(ABORT, 'ctd_kelp_collection_payload: Payload must be marked as uninstalled before removing');
END;
CREATE TRIGGER cti_kelp_payload_constraint BEFORE INSERT ON kelp_payload_constraint BEGIN
  SELECT RAISE(ABORT, 'cti_kelp_payload_constraint: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
CREATE TRIGGER ctu_kelp_payload_constraint BEFORE UPDATE ON kelp_payload_constraint BEGIN
  SELECT RAISE(ABORT, 'ctu_kelp_payload_constraint: payloadID is invalid.')
    WHERE NOT EXISTS (SELECT 1 FROM kelp_payload WHERE payloadID = NEW.payloadID);
END;
)sql";

// The configuration and cache databases. Their second version changes nothing, not even the version row.

constexpr const char* kRvtPayloadTable = R"sql(
CREATE TABLE kelp_payload (
  payloadID TEXT NOT NULL,
  productFamily TEXT NOT NULL,
  productName TEXT NOT NULL,
  version TEXT NOT NULL,
  PRIMARY KEY (payloadID));
)sql";

constexpr const char* kDomainDataTable = R"sql(
CREATE TABLE domain_data (
  domain TEXT NOT NULL,
  subDomain TEXT NOT NULL,
  key TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY (domain, subDomain, key));
)sql";

constexpr const char* kRvtPayloadDeletion = R"sql(
CREATE TRIGGER ctd_kelp_payload BEFORE DELETE ON kelp_payload BEGIN
  DELETE FROM kelp_collection_payload WHERE payloadID = OLD.payloadID;
  DELETE FROM kelp_payload_constraint WHERE payloadID = OLD.payloadID;
  DELETE FROM payload_data WHERE payloadID = OLD.payloadID;
END;
)sql";

constexpr const char* kRvtCollectionDeletion = R"sql(
CREATE TRIGGER ctd_kelp_collection BEFORE DELETE ON kelp_collection BEGIN
  DELETE FROM kelp_collection_payload WHERE collectionID = OLD.collectionID;
  DELETE FROM kelp_payload WHERE payloadID NOT IN (SELECT payloadID FROM kelp_collection_payload);
  DELETE FROM collection_data WHERE collectionID = OLD.collectionID;
END;
)sql";

constexpr const char* gRvtSchema_v1[] = {
    kMetaTable,        kRvtPayloadTable,       kKelpTables,       kDomainDataTable, kRvtPayloadDeletion,
    kKelpDataTriggers, kRvtCollectionDeletion, kKelpLinkTriggers, kVersionOne};
constexpr SchemaStep gRvtSchema_v2;
constexpr SchemaStep kRvtSteps[] = {gRvtSchema_v1, gRvtSchema_v2};

constexpr const char* gZqSchema_v1[] = {kMetaTable, kDomainDataTable, kVersionOne};
constexpr SchemaStep gZqSchema_v2;
constexpr SchemaStep kZqSteps[] = {gZqSchema_v1, gZqSchema_v2};

// The payload-services database.

constexpr const char* kLornPayloadTable = R"sql(
CREATE TABLE kelp_payload (
  payloadID TEXT NOT NULL,
  productFamily TEXT NOT NULL,
  productName TEXT NOT NULL,
  version TEXT NOT NULL,
  signature TEXT NOT NULL,
  PRIMARY KEY (payloadID));
)sql";

constexpr const char* kSuccessorTable = R"sql(
CREATE TABLE upgraded_payloads (
  payloadIDOriginal TEXT NOT NULL REFERENCES kelp_payload (payloadID),
  payloadIDUpgraded TEXT NOT NULL REFERENCES kelp_payload (payloadID),
  PRIMARY KEY (payloadIDOriginal));
)sql";

constexpr const char* kLornPayloadDeletion = R"sql(
CREATE TRIGGER ctd_kelp_payload BEFORE DELETE ON kelp_payload BEGIN
  DELETE FROM kelp_collection_payload WHERE payloadID = OLD.payloadID;
  DELETE FROM kelp_payload_constraint WHERE payloadID = OLD.payloadID;
  DELETE FROM payload_data WHERE payloadID = OLD.payloadID;
  DELETE FROM upgraded_payloads WHERE payloadIDOriginal = OLD.payloadID OR payloadIDUpgraded = OLD.payloadID;
END;
)sql";

constexpr const char* kLornCollectionDeletion = R"sql(
CREATE TRIGGER ctd_kelp_collection BEFORE DELETE ON kelp_collection BEGIN
  DELETE FROM kelp_collection_payload WHERE collectionID = OLD.collectionID;
  DELETE FROM collection_data WHERE collectionID = OLD.collectionID;
END;
)sql";

constexpr const char* kVersionTwo = "UPDATE rvt_meta SET value = 2 WHERE key = 'schema_version';";

// Each run shortens every chain of successors by at least one link.
constexpr const char* kCollapse = R"sql(
UPDATE upgraded_payloads
  SET payloadIDUpgraded = (SELECT later.payloadIDUpgraded FROM upgraded_payloads AS later
                           WHERE later.payloadIDOriginal = upgraded_payloads.payloadIDUpgraded)
  WHERE payloadIDUpgraded IN (SELECT payloadIDOriginal FROM upgraded_payloads);
)sql";

constexpr const char* kSuccessorTriggers = R"sql(
CREATE TRIGGER insert_upgraded_payloads AFTER INSERT ON upgraded_payloads
WHEN NEW.payloadIDUpgraded IN (SELECT payloadIDOriginal FROM upgraded_payloads) BEGIN
  UPDATE upgraded_payloads
    SET payloadIDUpgraded =
      (SELECT DISTINCT payloadIDUpgraded FROM upgraded_payloads WHERE payloadIDOriginal = NEW.payloadIDUpgraded)
    WHERE payloadIDOriginal = NEW.payloadIDOriginal;
END;
CREATE TRIGGER update_upgraded_payloads AFTER UPDATE ON upgraded_payloads
WHEN NEW.payloadIDUpgraded IN (SELECT payloadIDOriginal FROM upgraded_payloads) BEGIN
  UPDATE upgraded_payloads
    SET payloadIDUpgraded =
      (SELECT DISTINCT payloadIDUpgraded FROM upgraded_payloads WHERE payloadIDOriginal = NEW.payloadIDUpgraded)
    WHERE payloadIDOriginal = NEW.payloadIDOriginal;
END;
)sql";

constexpr const char* gLornSchema_v1[] = {
    kMetaTable,        kLornPayloadTable,       kKelpTables,       kSuccessorTable, kLornPayloadDeletion,
    kKelpDataTriggers, kLornCollectionDeletion, kKelpLinkTriggers, kVersionOne};
constexpr const char* gLornSchema_v2[] = {kVersionTwo, kCollapse, kCollapse, kCollapse, kCollapse, kCollapse,
                                          kCollapse,   kCollapse, kCollapse, kCollapse, kCollapse, kSuccessorTriggers};
constexpr SchemaStep kLornSteps[] = {gLornSchema_v1, gLornSchema_v2};

}  // namespace

constinit const SchemaTable gMdbSchemas = kMdbSteps;
constinit const SchemaTable gPdbSchemas = kPdbSteps;
constinit const SchemaTable gRvtSchemas = kRvtSteps;
constinit const SchemaTable gZqSchemas = kZqSteps;
constinit const SchemaTable gLornSchemas = kLornSteps;

const char* const kMdbCleanupTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS ctd_Suites BEFORE DELETE ON Suites BEGIN
  DELETE FROM SuitePayloads WHERE ProductID = OLD.ProductID;
END;
CREATE TRIGGER IF NOT EXISTS ctd_Payloads BEFORE DELETE ON Payloads BEGIN
  DELETE FROM DependencyData WHERE PayloadID = OLD.PayloadID;
  DELETE FROM PayloadData WHERE PayloadID = OLD.PayloadID;
  DELETE FROM Branding WHERE ProductID = OLD.PayloadID;
  DELETE FROM EULA_Files WHERE productID = OLD.PayloadID;
  DELETE FROM EULA_Ref WHERE productID = OLD.PayloadID;
  DELETE FROM SuitePayloads WHERE PayloadID = OLD.PayloadID;
END;
)sql";

}  // namespace miravel::payloaddb
