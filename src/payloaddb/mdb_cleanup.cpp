// Trims the machine's media database to what the registered payloads need.
#include <algorithm>
#include <set>
#include <string_view>

#include "miravel/mdb.h"
#include "miravel/pdb.h"
#include "payloaddb/session.h"

namespace miravel::payloaddb {
namespace {

class Cleanup {
 public:
  // `payloads` is null when there is no payload database.
  Cleanup(lornSession* media, lornSession* payloads) : media_(media), payloads_(payloads) {}

  int run(lornList products) {
    if (const int code = classify(products)) return code;
    lornList payloads = nullptr;
    if (mdbGetPayloads(media_, &payloads) != LORN_OK) return LORN_OK;

    media_->store->runScript(kMdbCleanupTriggers);
    for (const char* payload : entries(payloads)) {
      if (const int code = removeIfUnneeded(payload)) return code;
    }
    for (const char* product : unregistered_) {
      if (const int code = execute(media_, "DELETE FROM Suites WHERE ProductID = '%q'", product)) return code;
    }
    removeUnusedLicences();
    return LORN_OK;
  }

 private:
  // LORN_OK when registered, LORN_NOT_FOUND when not. After any other answer nothing may be taken for unneeded.
  int lookUp(const char* payloadID) const {
    int state = 0;
    return payloads_ ? pdbGetInstallState(payloads_, payloadID, &state) : LORN_NOT_FOUND;
  }

  int classify(lornList products) {
    if (!payloads_) return LORN_OK;
    for (const char* product : entries(products)) {
      const int code = lookUp(product);
      if (code == LORN_OK) {
        registered_.insert(product);
      } else if (code == LORN_NOT_FOUND) {
        unregistered_.push_back(product);
      } else {
        return code;
      }
    }
    return LORN_OK;
  }

  int removeIfUnneeded(const char* payload) {
    if (const int code = lookUp(payload); code != LORN_NOT_FOUND) return code;
    lornList products = nullptr;
    if (mdbGetPayloadProducts(media_, payload, &products) != LORN_OK) return LORN_OK;
    if (std::ranges::any_of(entries(products), [&](const char* product) { return registered_.contains(product); })) {
      return LORN_OK;
    }
    return execute(media_, "DELETE FROM Payloads WHERE PayloadID = '%q'", payload);
  }

  // A file that could not be upgraded lacks these tables.
  void removeUnusedLicences() {
    execute(media_,
            "DELETE FROM EULA_Version WHERE eula_hash IN (SELECT eula_hash FROM EULA_Content EXCEPT SELECT eula_hash "
            "FROM EULA_Ref)");
    execute(media_, "DELETE FROM EULA_Content WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Ref)");
  }

  lornSession* media_;
  lornSession* payloads_;
  std::set<std::string_view> registered_;
  std::vector<const char*> unregistered_;
};

int cleanUp() {
  ScopedSession media(kMediaDatabase, LORN_OPEN_READ_WRITE);
  if (const int code = media.status()) return code;
  lornList products = nullptr;
  if (mdbGetProductIDList(media.get(), &products) != LORN_OK) return media.close();

  const ScopedSession payloads(kPayloadDatabase, LORN_OPEN_READ_WRITE);
  int code = allowNotFound(payloads.status());
  if (code == LORN_OK) code = Cleanup(media.get(), payloads.get()).run(products);
  if (code == LORN_OK) code = mdbSessionCommit(media.get());
  if (code != LORN_OK) {
    mdbSessionRollback(media.get());
    return code;
  }
  execute(media.get(), "VACUUM");
  return media.close();
}

}  // namespace
}  // namespace miravel::payloaddb

int mdbPerformCleanup() { return miravel::payloaddb::guarded(miravel::payloaddb::cleanUp); }
