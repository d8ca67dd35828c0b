#include "payloaddb/text.h"

#include "foundation/utils/string_utils.h"
#include "os/paths.h"
#include "os/text.h"
#include "payloaddb/store.h"

namespace miravel::payloaddb {

bool EliminateMatchingPathComponentsFromEnd(std::string& a, std::string& b, std::string_view stop) {
  if (a == b) a = b = "/";
  // "/" and "." are their own parents.
  while (a != stop && b != os::parentFolder(b) && os::lastComponent(a) == os::lastComponent(b)) {
    a = os::parentFolder(a);
    b = os::parentFolder(b);
  }
  return true;
}

std::string ExtractStringBetween(std::string_view text, std::string_view start, std::string_view end) {
  const size_t first = text.find(start);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first + start.size());
  const size_t length = text.find(end);
  return std::string(text.substr(0, length == std::string_view::npos ? 0 : length));
}

void ReplaceAllNoCase(std::string& text, std::string_view what, std::string_view by) {
  if (what.empty()) return;
  const std::string wanted = ToLowerCopy(what);
  for (size_t at = 0; (at = ToLowerCopy(text).find(wanted, at)) != std::string::npos; at += by.size()) {
    text.replace(at, wanted.size(), by);
  }
}

std::string ToLowerCopy(std::string_view text) { return StringUtils::ToLower(std::string(text)); }

void insertNormalized(lornList list, std::set<std::string>& out) {
  for (const char* entry : entries(list)) out.insert(os::toNfc(entry));
}

}  // namespace miravel::payloaddb
