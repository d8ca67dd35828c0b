#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <set>

#include "foundation/utils/string_utils.h"
#include "miravel/locales.h"
#include "platform/locale/locale_sorting.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using Names = std::vector<const char*>;

// The sorted names joined by blanks, with a "|" after those that were placed.
std::string sorted(Names names) {
  names.push_back(nullptr);
  const int placed = orvLocaleUtilities::utilSortLocalesPerUserPreference(names.data());
  std::vector<std::string> words(names.begin(), names.end() - 1);
  words.insert(words.begin() + placed, "|");
  return StringUtils::CombineStrings(words, " ");
}

TEST(LocaleId, NormalisesNames) {
  const struct {
    const char* text;
    bool parses;
    const char* name;
    const char* parent;
  } cases[] = {
      {"pt_br", true, "pt-BR", "pt"},
      {"es-419.", true, "es-419", "es"},
      {"en--US", true, "en", "en"},
      {"de-Latn-CH", true, "de-CH", "de"},
      {"de-Latn", true, "de", "de"},
      {"zh", true, "zh", "zh"},
      {"ZH_hANT", true, "zh-Hant", "zh-Hant"},
      {"zh-Hant-CN", true, "zh-CN", "zh-Hans"},
      {"zh_MO", true, "zh-MO", "zh-Hant"},
      {"sr-RS", true, "sr-Cyrl-RS", "sr-Cyrl"},
      {"sr-Latn-CS", true, "sr-Latn-CS", "sr-Latn"},
      {"iu-CA", true, "iu-Cans-CA", "iu-Cans"},
      {"ha-Arab-GH", true, "ha-Latn-GH", "ha-Latn"},
      {"ha-NG", true, "ha-NG", "ha"},
      {"-en", true, "", ""},
      {"e-US", false, "", ""},
      {"Hant", false, "", ""},
      {"sr-Latn-Cyrl", false, "", ""},
      {"en_US.UTF-8", false, "", ""},
      {nullptr, false, "", ""},
  };
  for (const auto& [text, parses, name, parent] : cases) {
    SCOPED_TRACE(text);
    LocaleId locale("az-Latn-AZ");
    EXPECT_EQ(locale.fromString(text), parses);
    EXPECT_EQ(locale.getName(), name);
    EXPECT_EQ(locale.getParentName(), parent);
  }
}

TEST(LocaleList, CutsAtAnythingThatNoNameHolds) {
  CLocaleList list("old");
  ASSERT_EQ(list.FromString(";;en-US;fr_FR, de"), 3);
  EXPECT_EQ(list[0] + " " + list[1] + " " + list[2], "en-US fr_FR de");
  EXPECT_EQ(list.FromString(nullptr), 0);
}

TEST(BaseLanguages, AreLocalesOfTheirOwnLanguage) {
  for (const auto& [neutral, specific] : baseLangMap.rows) {
    EXPECT_EQ(LocaleId(getBaseLanguage(neutral).c_str()).getParentName(), neutral);
    EXPECT_EQ(LocaleId(specific).getName(), specific);
  }
  for (const char* unknown : {"", "EN", "zh", "zz"}) EXPECT_EQ(getBaseLanguage(unknown), "");
}

TEST(LocaleSorting, PlacesExactThenNeutralThenDefaultThenKindredLocales) {
  const struct {
    const char* preferences;
    Names names;
    const char* order;
  } cases[] = {
      {"fr-CA:en-GB", {"de", "en-US", "fr", "en-GB", "fr-FR", "zh-TW"}, "fr fr-FR en-GB en-US | de zh-TW"},
      {"fr_CA", {"fr_BE", "fr_CH", "fr_FR", "fr", "FR-ca"}, "FR-ca fr fr_FR fr_BE fr_CH |"},
      {"zh-Hant", {"en", "zh-HK", "zh-TW", "zh-CN", "zh-Hant"}, "zh-Hant zh-TW zh-HK | en zh-CN"},
      {"en-US", {"en-US", "de", "en-US"}, "en-US en-US | de"},
      {"Klingon", {"en", "Elvish"}, "Elvish | en"},
      {"", {"en", "de"}, "| en de"},
      {"en", {}, "|"},
  };
  for (const auto& [preferences, names, order] : cases) {
    test::setVariable("LANGUAGE", preferences);
    EXPECT_EQ(sorted(names), order);
  }
}

// The sort as a series of single moves, each of which scans the whole list.
int sortedOneMoveAtATime(const char** locales, const CLocaleList& preferences) {
  size_t placed = 0;
  for (size_t i = 0; i < preferences.size(); ++i) {
    const LocaleId preferred(preferences[i].c_str());
    const std::string parent = preferred.getParentName();
    const std::string base = getBaseLanguage(parent);
    placed += PromoteLanguage(locales, placed, preferred.getName().c_str(), true);
    placed += PromoteLanguage(locales, placed, parent.c_str(), true);
    if (!base.empty()) placed += PromoteLanguage(locales, placed, base.c_str(), true);
    while (PromoteLanguage(locales, placed, parent.c_str(), false)) ++placed;
  }
  return static_cast<int>(placed);
}

TEST(LocaleSorting, OrdersAsSingleMovesWould) {
  // Names that share languages, parents and defaults in every way, spelled in several ways, and some that do not parse.
  const char* const pool[] = {"en",      "en-US", "EN_us", "en-GB",   "fr",     "fr_FR", "fr-CA", "zh-Hant",
                              "zh-TW",   "zh-HK", "zh-CN", "zh-Hans", "zh",     "pt",    "pt_BR", "pt-PT",
                              "sr-Latn", "sr-RS", "de",    "de-CH",   "Elvish", "",      "e-US",  "es-419"};
  std::mt19937 random(7);
  const auto draw = [&] { return pool[random() % std::size(pool)]; };
  for (int round = 0; round < 500; ++round) {
    std::string preferences;
    for (size_t count = random() % 4; count > 0; --count) preferences.append(draw()).append(";");
    std::vector<const char*> names(random() % 12);
    std::ranges::generate(names, draw);
    names.push_back(nullptr);
    std::vector<const char*> expected = names;
    const CLocaleList list(preferences.c_str());

    const int placed = sortedOneMoveAtATime(expected.data(), list);
    ASSERT_EQ(SortLocalesByPreferenceList(names.data(), list), placed) << preferences;
    ASSERT_EQ(names, expected) << preferences;
  }
}

TEST(LocaleSorting, ReadsThePreferencesFromTheEnvironment) {
  const std::array<const char*, 5> cases[] = {
      // LANGUAGE, LC_ALL, LC_MESSAGES, LANG and the outcome.
      {"en:fr-CA:zh-Hans:de", "", "", "de_CH.UTF-8", "en-CH;fr-CA;zh-Hans;de-CH"},
      {":C:pt_BR.UTF-8:\u00E9s:ca@valencia", "", "", "es_419", "pt_BR;ca"},
      {"", "", "nl_BE@euro", "en_US", "nl_BE"},
      {"", "ja_JP.eucJP", "nl_BE", "en_US", "ja_JP"},
      {"", "C.UTF-8", "", "en_US", ""},
      {"POSIX", "", "", "it", "it"},
  };
  for (const auto& [language, all, messages, lang, preferences] : cases) {
    test::setVariable("LANGUAGE", language);
    test::setVariable("LC_ALL", all);
    test::setVariable("LC_MESSAGES", messages);
    test::setVariable("LANG", lang);
    EXPECT_EQ(readSystemLangPref(), preferences);
  }
}

TEST(LocaleSorting, AForcedOrderHoldsUntilItIsTakenBack) {
  test::setVariable("LANGUAGE", "fr");
  const char* forced[] = {"", "de", "en", nullptr};
  const char* onlyEmpty[] = {"", "", nullptr};
  for (const char** takingBack : {+onlyEmpty, static_cast<const char**>(nullptr)}) {
    MuiForceOrderOfOsLocales(forced);
    EXPECT_EQ(sorted({"en", "fr", "de"}), "de en | fr");
    MuiForceOrderOfOsLocales(takingBack);
    EXPECT_EQ(sorted({"en", "fr", "de"}), "fr | en de");
  }
}

TEST(LocaleMessages, EachLanguageGetsTextsOfItsOwn) {
  std::set<std::wstring> texts;
  for (const MuiMessages& row : allMessages) {
    test::setVariable("LANGUAGE", row.locale);
    const char* appLocales[] = {row.locale, nullptr};
    EXPECT_STREQ(MuiGetLocaleUnavailableErrorMessage(), row.unavailable);
    EXPECT_STREQ(MuiGetUnsupportedSystemLocaleErrorMessage(appLocales), row.unsupported);
    texts.insert({row.unavailable, row.unsupported});
  }
  EXPECT_EQ(texts.size(), 2 * kMuiMessageLanguageCount);
}

TEST(LocaleMessages, ComeInTheNearestLanguage) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"pt_PT", L"Não foi possível"}, {"zh_HK", L"無法載入"}, {"sw:de_AT", L"Die "}, {"sw", L"The localized"}};
  for (const auto& [language, start] : cases) {
    test::setVariable("LANGUAGE", language);
    EXPECT_TRUE(std::wstring(MuiGetLocaleUnavailableErrorMessage()).starts_with(start)) << language;
  }

  // The user's language has no message, so the application's next one speaks.
  const char* appLocales[] = {"fr_FR", "sw_KE", "en_US", nullptr};
  EXPECT_TRUE(std::wstring(MuiGetUnsupportedSystemLocaleErrorMessage(appLocales)).starts_with(L"Cette application"));
  EXPECT_STREQ(appLocales[0], "sw_KE");
}

}  // namespace
}  // namespace miravel
