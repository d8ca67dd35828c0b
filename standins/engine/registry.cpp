#include "registry.h"

#include <memory>

#include "miravel/mdb.h"
#include "miravel/pdb.h"
#include "os/files.h"
#include "os/folders.h"

namespace miravel::standin {
namespace {

using Session = std::unique_ptr<lornSession, int (*)(lornSession*)>;

void check(int code, const std::string& step) {
  if (code != LORN_OK) throw Failure{ExitCode::DatabaseError, step + " failed with code " + std::to_string(code)};
}

// Closing would commit the half of a change that failed.
int abandonPayloadSession(lornSession* session) {
  pdbSessionRollback(session);
  return pdbCloseSession(session);
}

Session openPayloadDatabase() {
  lornSession* session = nullptr;
  check(pdbOpenSession(&session, LORN_OPEN_READ_WRITE), "opening the payload database");
  return {session, abandonPayloadSession};
}

Session openCatalogue() {
  lornSession* session = nullptr;
  check(mdbOpenSessionNoCreate(&session, LORN_OPEN_READ_WRITE), "opening the media database");
  return {session, mdbCloseSession};
}

// The library creates this folder for root alone, but a scratch root belongs to an ordinary user.
void createDatabaseFolder() {
  os::createFolders(os::machineFolder(os::MachineFolder::ApplicationSupport) + "/Yarvo/lorn");
}

void registerPayload(lornSession* payloads, lornSession* catalogue, const char* code, const char* installDir) {
  const std::string step = std::string("registering ") + code;
  mdbPayloadRecord record{};
  check(mdbGetPayload(catalogue, code, &record), step);
  check(pdbAddPayload(payloads, code, record.payload_family, record.payload_name, record.payload_version, "", nullptr,
                      nullptr),
        step);
  check(pdbSetPayloadData(payloads, code, MDB_DOMAIN_DEFAULT, "INSTALLDIR", installDir), step);
  check(pdbSetInstallState(payloads, code, PDB_INSTALLED), step);
}

}  // namespace

void registerPayloads(const Deployment& deployment, const std::vector<std::string>& codes) {
  createDatabaseFolder();
  check(UpdateLocalMediaDB(deployment.payloads.c_str(), nullptr), "taking over the medium's catalogue");
  const Session catalogue = openCatalogue();
  const Session payloads = openPayloadDatabase();
  for (const std::string& code : codes) {
    registerPayload(payloads.get(), catalogue.get(), code.c_str(), deployment.installDir.c_str());
  }
  check(pdbSessionCommit(payloads.get()), "writing the payload database");
}

void unregisterPayloads(const std::vector<std::string>& codes) {
  createDatabaseFolder();
  const Session payloads = openPayloadDatabase();
  for (const std::string& code : codes) check(pdbRemovePayload(payloads.get(), code.c_str()), "unregistering " + code);
  check(pdbSessionCommit(payloads.get()), "writing the payload database");
  // Only tidying: a catalogue may well list what is not installed.
  mdbPerformCleanup();
}

}  // namespace miravel::standin
