// StringUtils: regular expressions.
#include <boost/regex.hpp>
#include <exception>
#include <locale>

#include "foundation/utils/string_utils.h"

namespace miravel::StringUtils {
namespace {

boost::regex compile(const std::string& pattern, bool caseSensitive) {
  boost::regex expression;
  // The global locale is the host's, and would change what counts as a letter.
  expression.imbue(std::locale::classic());
  expression.assign(pattern, caseSensitive ? boost::regex::perl : boost::regex::perl | boost::regex::icase);
  return expression;
}

}  // namespace

bool MatchRegularExpression(const std::string& pattern, const std::string& text, bool caseSensitive) {
  try {
    return boost::regex_search(text, compile(pattern, caseSensitive));
  } catch (const std::exception&) {
    return false;
  }
}

std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& replacement, bool caseSensitive) {
  try {
    return boost::regex_replace(text, compile(pattern, caseSensitive), replacement);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace miravel::StringUtils
