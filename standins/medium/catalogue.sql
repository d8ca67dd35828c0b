-- The sample medium's "Media_db.db". The first medium that a machine sees becomes its catalogue, so this one brings
-- every table of the first schema version, the empty ones too.
BEGIN;

CREATE TABLE Suites (ProductID TEXT PRIMARY KEY, group_name TEXT, group_family TEXT, display_name TEXT);
CREATE TABLE SuitePayloads (ProductID TEXT, PayloadID TEXT, PRIMARY KEY (ProductID, PayloadID));
CREATE TABLE Payloads (PayloadID TEXT PRIMARY KEY, payload_family TEXT, payload_name TEXT, payload_version TEXT,
  payload_type TEXT);
CREATE TABLE PayloadData (PayloadID TEXT, domain TEXT, key TEXT, value TEXT, PRIMARY KEY (PayloadID, domain, key));
CREATE TABLE Branding (ProductID TEXT, resource_type TEXT, resource_data TEXT, PRIMARY KEY (ProductID, resource_type));
CREATE TABLE DependencyData (PayloadID TEXT, PayloadIDb TEXT, type TEXT, product_family TEXT, product_name TEXT,
  version TEXT, PRIMARY KEY (PayloadID, PayloadIDb, type, product_family, product_name, version));
CREATE TABLE EULA_Files (productID TEXT, langCode TEXT, eula TEXT, PRIMARY KEY (productID, langCode));

INSERT INTO Suites VALUES ('SKETCH', 'Sketch', 'Samples', 'Sketch');
INSERT INTO SuitePayloads VALUES ('SKETCH', 'SKETCH');
INSERT INTO Payloads VALUES ('SKETCH', 'Samples', 'Sketch', '1.0', 'normal');
INSERT INTO PayloadData VALUES ('SKETCH', 0, 'PayloadInfo',
  '<PayloadInfo>
     <BuildInfo><Property name="ProcessorFamily">x64</Property></BuildInfo>
     <AppLaunch path="[INSTALLDIR]/Sketch.app"/>
   </PayloadInfo>');

COMMIT;
