#include "platform/locale/locale_sorting.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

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

// Moves entries to the front one at a time, as each preference claims them, and keeps the rest in their order. Each
// entry is parsed once and found through its name and its parent, so sorting costs n log n however long the list is.
class Placement {
 public:
  explicit Placement(std::span<const char*> entries) : entries_(entries), placed_(entries.size(), false) {
    for (size_t index = 0; index < entries.size(); ++index) {
      const LocaleId locale(entries[index]);
      byName_[locale.getName()].indices.push_back(index);
      byParent_[locale.getParentName()].indices.push_back(index);
    }
  }

  // The name is spelled as a preference gives it, so it is normalised the way the entries' are.
  void placeFirstNamed(const std::string& name) {
    const auto found = byName_.find(LocaleId(name.c_str()).getName());
    if (found == byName_.end()) return;
    if (const auto index = nextUnplaced(found->second)) place(*index);
  }

  void placeAllWithParent(const std::string& parent) {
    const auto found = byParent_.find(LocaleId(parent.c_str()).getParentName());
    if (found == byParent_.end()) return;
    while (const auto index = nextUnplaced(found->second)) place(*index);
  }

  // Writes the placed entries in the order they were placed, then the others. Gives the number placed.
  size_t finish() {
    std::vector<const char*> sorted;
    sorted.reserve(entries_.size());
    for (const size_t index : order_) sorted.push_back(entries_[index]);
    for (size_t index = 0; index < entries_.size(); ++index) {
      if (!placed_[index]) sorted.push_back(entries_[index]);
    }
    std::ranges::copy(sorted, entries_.begin());
    return order_.size();
  }

 private:
  // The entries of one name or one parent, in their order. Those before `next` are placed.
  struct Kind {
    std::vector<size_t> indices;
    size_t next = 0;
  };

  // Unplaced entries keep their order, so the first unplaced one of a kind is the one that a scan would meet first.
  std::optional<size_t> nextUnplaced(Kind& kind) const {
    while (kind.next < kind.indices.size() && placed_[kind.indices[kind.next]]) ++kind.next;
    if (kind.next == kind.indices.size()) return std::nullopt;
    return kind.indices[kind.next];
  }

  void place(size_t index) {
    placed_[index] = true;
    order_.push_back(index);
  }

  std::span<const char*> entries_;
  std::vector<bool> placed_;
  std::vector<size_t> order_;
  std::map<std::string, Kind> byName_;
  std::map<std::string, Kind> byParent_;
};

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
  Placement placement(entriesOf(locales));
  for (size_t i = 0; i < preferences.size(); ++i) {
    const LocaleId preferred(preferences[i].c_str());
    const std::string parent = preferred.getParentName();
    const std::string base = getBaseLanguage(parent);
    placement.placeFirstNamed(preferred.getName());
    placement.placeFirstNamed(parent);
    if (!base.empty()) placement.placeFirstNamed(base);
    placement.placeAllWithParent(parent);
  }
  return static_cast<int>(placement.finish());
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
