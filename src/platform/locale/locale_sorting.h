// Sorting locale names by a list of preferences: what stands behind miravel/locales.h, whose rules for locale arrays
// and threads hold here too. A preference text is locale names joined with ";", best first.
#pragma once

#include <cstddef>
#include <string>

#include "platform/locale/locale_id.h"

namespace miravel {

// Moves the first match at or after `start` to that position. Without `exact`, the same parent is enough.
bool PromoteLanguage(const char** locales, size_t start, const char* locale, bool exact);

// For each preference in turn: the locale itself, its neutral language, that language's default locale, and then the
// language's other locales. Gives the number of entries placed.
int SortLocalesByPreferenceList(const char** locales, const CLocaleList& preferences);

// The user's languages. One without a region gets that of the user's locale.
std::string readSystemLangPref();
// The forced order when there is one, else the user's languages.
std::string getOsLangPref();
std::string getFlavoredOsLangPref();

namespace orvLocaleUtilities {

// Moves the user's preferred locales to the front and gives their number.
int utilSortLocalesPerUserPreference(const char** locales);

}  // namespace orvLocaleUtilities
}  // namespace miravel
