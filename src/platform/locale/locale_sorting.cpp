#include "platform/locale/locale_sorting.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "miravel/locales.h"
#include "os/languages.h"
#include "os/text.h"

namespace miravel {
namespace {

class ForcedOrder {
 public:
  // Never destroyed: a host's thread may still sort while the process exits.
  static ForcedOrder& instance() {
    static auto* const order = new ForcedOrder;
    return *order;
  }

  void set(std::string preferences) {
    const std::lock_guard lock(mutex_);
    preferences_ = std::move(preferences);
  }

  std::string get() const {
    const std::lock_guard lock(mutex_);
    return preferences_;
  }

 private:
  mutable std::mutex mutex_;
  std::string preferences_;  // Guarded by mutex_. Empty when no order is forced.
};

std::span<const char*> entriesOf(const char** locales) {
  size_t count = 0;
  while (locales && locales[count]) ++count;
  return {locales, count};
}

void appendPreference(std::string& preferences, std::string_view name) {
  if (!preferences.empty()) preferences += ';';
  preferences += name;
}

std::string joinPreferences(const char** locales) {
  std::string preferences;
  for (const char* name : entriesOf(locales)) appendPreference(preferences, name);
  return preferences;
}

// "-GB" for "en_GB". Only a region of two letters counts.
std::string regionSuffix(const std::string& locale) {
  const size_t separator = locale.find('_');
  const std::string region = separator == std::string::npos ? "" : locale.substr(separator + 1);
  return region.size() == 2 && std::ranges::all_of(region, os::isAsciiLetter) ? "-" + region : "";
}

bool isBareLanguage(const std::string& name) {
  return (name.size() == 2 || name.size() == 3) && name.find_first_of("-_") == std::string::npos;
}

const MuiMessages& fallbackMessages() { return allMessages[kMuiMessageLanguageCount]; }

const MuiMessages& bestMessages(const CLocaleList& preferences) {
  const std::span rows(allMessages, kMuiMessageLanguageCount);
  std::array<const char*, kMuiMessageLanguageCount + 1> names{};
  std::ranges::transform(rows, names.begin(), &MuiMessages::locale);
  if (SortLocalesByPreferenceList(names.data(), preferences) == 0) return fallbackMessages();
  return *std::ranges::find(rows, names.front(), &MuiMessages::locale);
}

}  // namespace

bool PromoteLanguage(const char** locales, size_t start, const char* locale, bool exact) {
  const std::span<const char*> entries = entriesOf(locales);
  if (start >= entries.size()) return false;
  const LocaleId target(locale);
  const std::span<const char*> candidates = entries.subspan(start);
  const auto match = std::ranges::find_if(candidates, [&](const char* name) {
    const LocaleId candidate(name);
    return exact ? candidate.isEqual(target) : candidate.hasSameParent(target);
  });
  if (match == candidates.end()) return false;
  std::rotate(candidates.begin(), match, match + 1);
  return true;
}

int SortLocalesByPreferenceList(const char** locales, const CLocaleList& preferences) {
  size_t placed = 0;
  for (size_t i = 0; i < preferences.size(); ++i) {
    const LocaleId preferred(preferences[i].c_str());
    const std::string parent = preferred.getParentName();
    const std::string base = getBaseLanguage(parent);
    if (PromoteLanguage(locales, placed, preferred.getName().c_str(), true)) ++placed;
    if (PromoteLanguage(locales, placed, parent.c_str(), true)) ++placed;
    if (!base.empty() && PromoteLanguage(locales, placed, base.c_str(), true)) ++placed;
    while (PromoteLanguage(locales, placed, parent.c_str(), false)) ++placed;
  }
  return static_cast<int>(placed);
}

std::string readSystemLangPref() {
  const std::string suffix = regionSuffix(os::userLocale());
  std::string preferences;
  for (const std::string& language : os::preferredLanguages()) {
    if (os::isAscii(language)) appendPreference(preferences, isBareLanguage(language) ? language + suffix : language);
  }
  return preferences;
}

std::string getOsLangPref() {
  std::string forced = ForcedOrder::instance().get();
  return forced.empty() ? readSystemLangPref() : forced;
}

std::string getFlavoredOsLangPref() { return getOsLangPref(); }

int orvLocaleUtilities::utilSortLocalesPerUserPreference(const char** locales) {
  return MuiSortLocalesFlavoredTop(locales);
}

}  // namespace miravel

// The exported functions. All that can be thrown in them is a lack of memory, which counts as having no preferences.

using miravel::CLocaleList;

int MuiSortLocalesPerUserPreference(const char** locales) try {
  return SortLocalesByPreferenceList(locales, CLocaleList(miravel::getOsLangPref().c_str()));
} catch (...) {
  return 0;
}

int MuiSortLocalesFlavoredTop(const char** locales) try {
  return SortLocalesByPreferenceList(locales, CLocaleList(miravel::getFlavoredOsLangPref().c_str()));
} catch (...) {
  return 0;
}

void MuiForceOrderOfOsLocales(const char** locales) try {
  miravel::ForcedOrder::instance().set(miravel::joinPreferences(locales));
} catch (...) {
  return;
}

const wchar_t* MuiGetLocaleUnavailableErrorMessage() try {
  return miravel::bestMessages(CLocaleList(miravel::getOsLangPref().c_str())).unavailable;
} catch (...) {
  return miravel::fallbackMessages().unavailable;
}

const wchar_t* MuiGetUnsupportedSystemLocaleErrorMessage(const char** appLocales) try {
  MuiSortLocalesPerUserPreference(appLocales);
  CLocaleList order;
  for (const char* name : miravel::entriesOf(appLocales)) order.AddLocale(name);
  return miravel::bestMessages(order).unsupported;
} catch (...) {
  return miravel::fallbackMessages().unsupported;
}

void MuiForceOsAnsiCP() {}

void MuiRemoveUnsupportedLocales() {}
