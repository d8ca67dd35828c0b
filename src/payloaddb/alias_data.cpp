/*
 * Converts between a file's path and its alias record in Base64 text, with os::makeAlias and
 * os::resolveAlias doing the work on the record itself. The C function at the end wraps the first
 * direction for callers that bring their own buffer.
 */
#include "payloaddb/alias_data.h"

#include <cstring>
#include <iterator>

#include "miravel/pdb.h"
#include "os/alias.h"
#include "payloaddb/base64.h"
#include "payloaddb/session.h"

namespace miravel::payloaddb {

bool pdbiGetAliasDataForFile(const std::string& path, std::string& text) {
  text.clear();
  const auto record = os::makeAlias(path);
  if (record) OXL::Base64Encode(record->begin(), record->end(), std::back_inserter(text));
  return record.has_value();
}

// `path` is written only on success, so a caller's earlier value survives a failure.
bool pdbiGetAliasDataStringToPath(const std::string& text, std::string& path) {
  std::string record;
  bool ok = false;
  OXL::Base64Decode(text.begin(), text.end(), std::back_inserter(record), ok);
  const auto found = ok ? os::resolveAlias(record) : std::nullopt;
  if (found) path = *found;
  return found.has_value();
}

}  // namespace miravel::payloaddb

int pdbGetAliasDataForFile(const char* path, char* buffer, size_t size) {
  using namespace miravel::payloaddb;
  const int code = guarded([&] {
    std::string text;
    // The null checks come first because `path` becomes a std::string in the call. The terminator
    // needs a byte too, so 100 characters take a buffer of at least 101.
    if (!path || !buffer || !pdbiGetAliasDataForFile(path, text) || text.size() >= size) return LORN_FAILED;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return LORN_OK;
  });
  return code == LORN_OK ? 1 : 0;
}
