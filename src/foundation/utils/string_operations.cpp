// StringUtils: searching, cutting, joining, case and dotted versions.
#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include "foundation/utils/string_utils.h"
#include "os/text.h"

namespace miravel::StringUtils {
namespace {

size_t findSeparator(std::string_view text, std::string_view separator, size_t start = 0) {
  return separator.empty() ? std::string_view::npos : text.find(separator, start);
}

std::string mapped(std::string text, char (*map)(char)) {
  std::ranges::transform(text, text.begin(), map);
  return text;
}

}  // namespace

void Replace(std::string& text, const std::string& from, const std::string& to) {
  text = StringFindAndReplace(text, from, to);
}

int SplitStrings(std::vector<std::string>& out, const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end = findSeparator(text, separator); end != text.npos; end = findSeparator(text, separator, start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  if (!text.empty()) pieces.push_back(text.substr(start));
  out = std::move(pieces);
  return static_cast<int>(out.size());
}

int SplitStrings(std::vector<std::string>& out, const std::string& text, const std::vector<std::string>& separators) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  do {
    const std::string_view whole = std::exchange(rest, {});
    std::string_view piece = whole;
    for (const std::string& separator : separators) {
      const size_t end = findSeparator(whole, separator);
      if (end == whole.npos) continue;
      piece = whole.substr(0, end);
      rest = whole.substr(end + separator.size());
      if (!rest.empty()) break;
    }
    pieces.emplace_back(piece);
  } while (!rest.empty());
  out.insert(out.end(), pieces.begin(), pieces.end());
  return static_cast<int>(pieces.size());
}

std::string CombineStrings(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

std::string Trim(const std::string& text, const std::string& characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string ToLower(const std::string& text) { return mapped(text, os::lowerAscii); }

std::string ToUpper(const std::string& text) { return mapped(text, os::upperAscii); }

std::string& AppendQuotedString(std::string& list, const std::string& item) {
  return list += (list.empty() ? "'" : ",'") + StringFindAndReplace<char>(item, "'", "''") + "'";
}

bool GetPackageVersionFromPackageVersionString(const std::string& text, PackageVersion& version) {
  std::vector<std::string> pieces;
  SplitStrings(pieces, text, ".");
  int32_t* const parts[] = {&version.major, &version.minor, &version.patch, &version.build};
  for (size_t i = 0; i < std::min(pieces.size(), std::size(parts)); ++i) *parts[i] = NativeStringToInt(pieces[i]);
  return true;
}

int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b) {
  const auto first = std::tie(a.major, a.minor, a.patch, a.build);
  const auto second = std::tie(b.major, b.minor, b.patch, b.build);
  return (first > second) - (first < second);
}

}  // namespace miravel::StringUtils
