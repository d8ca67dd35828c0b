#include "platform/locale/locale_id.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/utils/string_utils.h"
#include "os/text.h"

namespace miravel {
namespace {

using os::isAsciiLetterOrDigit;
using StringUtils::ToLower;
using StringUtils::ToUpper;

constexpr size_t kScriptLength = 4;

bool isInName(char c) { return isAsciiLetterOrDigit(c) || c == '-' || c == '_'; }

// Removes from `text` the leading characters that belong together and the one separator after them.
std::string takeRun(std::string_view& text, bool (*belongs)(char)) {
  std::string run(text.begin(), std::ranges::find_if_not(text, belongs));
  text.remove_prefix(std::min(run.size() + 1, text.size()));
  return run;
}

bool isOneOf(std::string_view subtag, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, subtag) != choices.end();
}

std::string withSubtag(const std::string& name, const std::string& subtag) {
  return subtag.empty() ? name : name + "-" + subtag;
}

}  // namespace

bool LocaleId::fromString(const char* text) {
  clear();
  if (!text) return false;
  std::string_view rest = text;
  for (std::string subtag = takeRun(rest, isAsciiLetterOrDigit); !subtag.empty();
       subtag = takeRun(rest, isAsciiLetterOrDigit)) {
    if (!takeSubtag(subtag)) {
      clear();
      return false;
    }
  }
  implyScript();
  return true;
}

void LocaleId::clear() {
  language_.clear();
  script_.clear();
  region_.clear();
}

bool LocaleId::takeSubtag(const std::string& subtag) {
  const bool isShort = subtag.size() == 2 || subtag.size() == 3;
  if (!region_.empty()) return false;
  if (isShort && language_.empty()) {
    language_ = ToLower(subtag);
  } else if (isShort) {
    region_ = ToUpper(subtag);
  } else if (subtag.size() == kScriptLength && !language_.empty() && script_.empty()) {
    script_ = ToUpper(subtag.substr(0, 1)) + ToLower(subtag.substr(1));
  } else {
    return false;
  }
  return true;
}

void LocaleId::implyScript() {
  if (script_.empty() && isOneOf(language_, {"sr", "tg", "uz"})) script_ = "Cyrl";
  if (script_.empty() && language_ == "iu") script_ = "Cans";
  // These regions outrank a script that the name gives.
  if (language_ == "zh" && isOneOf(region_, {"CN", "SG"})) script_ = "Hans";
  if (language_ == "zh" && isOneOf(region_, {"TW", "HK", "MO"})) script_ = "Hant";
  if (language_ == "ha" && isOneOf(region_, {"GH", "NE"})) script_ = "Latn";
}

bool LocaleId::needScriptAlways() const { return isOneOf(language_, {"az", "bs", "ha", "iu", "sr", "tg", "uz"}); }

bool LocaleId::needScriptIfNoRegion() const { return needScriptAlways() || language_ == "zh"; }

std::string LocaleId::getName() const {
  return withSubtag(needScriptAlways() || region_.empty() ? getParentName() : language_, region_);
}

std::string LocaleId::getParentName() const {
  return needScriptIfNoRegion() ? withSubtag(language_, script_) : language_;
}

int CLocaleList::FromString(const char* text) {
  clear();
  for (std::string_view rest = text ? text : ""; !rest.empty();) {
    if (std::string name = takeRun(rest, isInName); !name.empty()) AddLocale(std::move(name));
  }
  return static_cast<int>(size());
}

}  // namespace miravel
