#include "payloaddb/pdb_wrapper.h"

#include <cstring>
#include <vector>

#include "payloaddb/payload_keys.h"
#include "payloaddb/text.h"

namespace miravel {

using namespace payloaddb;

bool PdbWrapper::init() { return session_.open(kPayloadDatabase, LORN_OPEN_READ_WRITE) == LORN_OK; }

bool PdbWrapper::isProductInstalled(const std::string& code, bool partial) const {
  int state = 0;
  return pdbGetInstallState(session_.get(), code.c_str(), &state) == LORN_OK &&
         (state == PDB_INSTALLED || (partial && state == PDB_REGISTERED));
}

// Null when there is none.
const char* PdbWrapper::valueInAnyDomain(const std::string& code, const char* key) const {
  const char* value = nullptr;
  const int result = selectText(session_.get(), &value,
                                "SELECT value FROM payload_data WHERE PayloadID = '%q' AND key = '%q'", code, key);
  return result == LORN_OK ? value : nullptr;
}

bool PdbWrapper::isProductInstalledInLang(const std::string& code, const std::string& lang) const {
  const auto isListedUnder = [&](const char* key) {
    const char* languages = valueInAnyDomain(code, key);
    return languages && std::strstr(languages, lang.c_str());
  };
  return isProductInstalled(code, false) && (isListedUnder("installLanguage") || isListedUnder("installedLanguages"));
}

bool PdbWrapper::getProductInstalledDirectory(const std::string& code, std::string& dir) const {
  const char* value = valueInAnyDomain(code, kInstallDirKey);
  dir = value ? value : "";
  return !dir.empty();
}

bool PdbWrapper::getMediaSignatureForPayload(const std::string& code, std::string& signature) const {
  const char* value = nullptr;
  if (getPayloadDataOrFallback(session_.get(), code.c_str(), "mediaSignature", &value) != LORN_OK) return false;
  signature = value;
  return true;
}

bool PdbWrapper::getInstalledYarvoCodeList(std::set<std::string>& codes, bool includeAll) const {
  lornList list = nullptr;
  const int result = pdbGetPayloads(session_.get(), includeAll ? PDB_ANY_STATE : PDB_INSTALLED, &list);
  const auto listed = entries(list);
  codes = std::set<std::string>(listed.begin(), listed.end());
  return result == LORN_OK;
}

std::set<std::string> PdbWrapper::productsExtendedBy(const std::string& code) const {
  lornList list = nullptr;
  selectList(session_.get(), &list, "SELECT PayloadIDb FROM dependencies WHERE PayloadID = '%q' AND type IN (%d, %d)",
             code, PDB_LOAD_LANG_PACK, PDB_LOAD_PATCH);
  std::set<std::string> products;
  insertNormalized(list, products);
  return products;
}

std::set<std::string> PdbWrapper::productsNeeding(const std::string& code) const {
  lornList list = nullptr;
  selectList(session_.get(), &list,
             "SELECT PayloadID FROM dependencies WHERE PayloadIDb = '%q' AND type IN (%d, %d, %d)", code, PDB_CRITICAL,
             PDB_REQUIRED, PDB_RECOMMENDED);
  std::set<std::string> products;
  insertNormalized(list, products);
  return products;
}

bool PdbWrapper::getToplevelYarvoCodes(const std::string& code, std::set<std::string>& topCodes) const {
  topCodes.clear();
  if (!session_.get()) return false;

  std::set<std::string> seen{code};
  std::vector<std::string> pending{code};
  while (!pending.empty()) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    auto above = productsExtendedBy(current);
    if (above.empty()) above = productsNeeding(current);
    if (above.empty()) topCodes.insert(current);
    for (const std::string& product : above) {
      if (seen.insert(product).second) pending.push_back(product);
    }
  }
  // Every way up ended in a cycle.
  if (topCodes.empty()) topCodes.insert(code);
  return true;
}

PdbWrapper::PayloadType PdbWrapper::getPayloadType(const std::string& code) const {
  std::set<std::string> extended;
  if (getPayloadDependency(code, extended, PDB_LOAD_LANG_PACK)) return PayloadType::LangPack;
  if (getPayloadDependency(code, extended, PDB_LOAD_PATCH)) return PayloadType::Patch;
  if (!productsNeeding(code).empty()) return PayloadType::STI;
  pdbPayloadRecord record{};
  return pdbGetPayload(session_.get(), code.c_str(), &record) == LORN_OK ? PayloadType::TopLevel : PayloadType::Unknown;
}

const char* PdbWrapper::getPayloadTypeString(PayloadType type) {
  static constexpr const char* kNames[] = {"Unknown", "TopLevel", "STI", "LangPack", "Patch"};
  const auto index = static_cast<size_t>(type);
  return kNames[index < std::size(kNames) ? index : 0];
}

bool PdbWrapper::getPayloadDependency(const std::string& code, std::set<std::string>& out,
                                      lornPayloadConstraint type) const {
  lornList list = nullptr;
  const int result = pdbGetPayloadDependency(session_.get(), code.c_str(), type, &list);
  insertNormalized(list, out);
  return result == LORN_OK;
}

bool PdbWrapper::getPayloadDependencyReverse(const std::string& code, std::set<std::string>& out,
                                             lornPayloadConstraint type) const {
  lornList list = nullptr;
  const int result = pdbGetPayloadDependencyReverse(session_.get(), code.c_str(), type, &list);
  insertNormalized(list, out);
  return result == LORN_OK;
}

}  // namespace miravel
