// One command's questions to the media database. A wrapper owns its session and is used by one thread. A missing
// answer, a database error and a wrapper without a session all read alike: as false. Texts come back in normalization
// form C.
#pragma once

#include <set>
#include <string>

#include "miravel/mdb.h"
#include "payloaddb/session.h"

namespace miravel {

class MediaDbWrapper {
 public:
  // Never creates the database.
  bool init();

  // These two clear `codes` first.
  bool getYarvosCodeForKeyValue(const std::string& key, const std::string& value, std::set<std::string>& codes,
                                mdbDomain domain) const;
  bool getYarvosCodeFromChannelID(const std::string& channelID, std::set<std::string>& codes) const;
  // Adds to `payloadIDs`.
  bool getProductPayloads(const std::string& productID, std::set<std::string>& payloadIDs) const;

  // These two clear `value` first. An empty value counts as found.
  bool getPayloadData(const std::string& payloadID, std::string& value, const std::string& key, mdbDomain domain) const;
  bool getHOSK(const std::string& productID, std::string& value) const;
  bool productHasHOSK(const std::string& productID) const;
  // The name in the channel's description, else that in the payload's description, else the payload's own.
  bool getDisplayName(const std::string& payloadID, std::string& name) const;

  // A resource that is empty, or a number below 1, stands for none.
  bool productHasBranding(const std::string& productID, const std::string& resourceType) const;
  bool productHasIcon(const std::string& productID) const;
  // These two decode the resource into the file. With `sized`, the 64-pixel form of the type is tried first.
  bool getBrandingData(const std::string& productID, const std::string& filePath,
                       const std::string& resourceType) const;
  bool getProductIcon(const std::string& productID, const std::string& filePath, bool sized, const char* type) const;

 private:
  bool readDescription(const std::string& payloadID, const char* key, const char* query, std::string& out) const;

  payloaddb::ScopedSession session_;
};

}  // namespace miravel
