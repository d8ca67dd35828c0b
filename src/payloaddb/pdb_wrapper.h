// One command's questions to the payload database. A wrapper owns its session and is used by one thread. A missing
// answer, a database error and a wrapper without a session all read alike: as false, empty or Unknown.
#pragma once

#include <set>
#include <string>

#include "miravel/pdb.h"
#include "payloaddb/session.h"

namespace miravel {

class PdbWrapper {
 public:
  // An STI is a shared component that other products need.
  enum class PayloadType { Unknown, TopLevel, STI, LangPack, Patch };

  // Never creates the database.
  bool init();

  // With `partial`, a payload that is only registered counts too.
  bool isProductInstalled(const std::string& code, bool partial) const;
  // `lang` may be any part of the recorded languages, so "en" matches "en_US".
  bool isProductInstalledInLang(const std::string& code, const std::string& lang) const;
  // Clears `dir` first. The install state does not matter.
  bool getProductInstalledDirectory(const std::string& code, std::string& dir) const;
  bool getMediaSignatureForPayload(const std::string& code, std::string& signature) const;
  // Clears `codes` first. With `includeAll`, every payload whatever its state.
  bool getInstalledYarvoCodeList(std::set<std::string>& codes, bool includeAll) const;

  // The products that a user would say this payload belongs to; the payload itself when there are none.
  bool getToplevelYarvoCodes(const std::string& code, std::set<std::string>& topCodes) const;
  PayloadType getPayloadType(const std::string& code) const;
  static const char* getPayloadTypeString(PayloadType type);

  // These add to `out`: what the payload depends on, and what depends on it.
  bool getPayloadDependency(const std::string& code, std::set<std::string>& out, lornPayloadConstraint type) const;
  bool getPayloadDependencyReverse(const std::string& code, std::set<std::string>& out,
                                   lornPayloadConstraint type) const;

 private:
  const char* valueInAnyDomain(const std::string& code, const char* key) const;
  std::set<std::string> productsExtendedBy(const std::string& code) const;
  std::set<std::string> productsNeeding(const std::string& code) const;

  payloaddb::ScopedSession session_;
};

}  // namespace miravel
