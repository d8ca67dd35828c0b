// Where the installers record the facts about a payload that more than one of our queries needs.
#pragma once

#include "miravel/pdb.h"

namespace miravel::payloaddb {

inline constexpr const char* kInstallDirKey = "INSTALLDIR";
inline constexpr const char* kConfigPathKey = "OXLConfigPath";
inline constexpr const char* kPayloadInfoKey = "PayloadInfo";
inline constexpr const char* kChannelKey = "ChannelID";

// The domain of the configuration database whose sub-domains are payload codes.
inline constexpr int kRvtPayloadDomain = 1;

inline int getPayloadDataOrFallback(lornSession* session, const char* payloadID, const char* key, const char** value) {
  if (pdbGetPayloadData(session, payloadID, MDB_DOMAIN_DEFAULT, key, value) == LORN_OK) return LORN_OK;
  return pdbGetPayloadData(session, payloadID, MDB_DOMAIN_FALLBACK, key, value);
}

}  // namespace miravel::payloaddb
