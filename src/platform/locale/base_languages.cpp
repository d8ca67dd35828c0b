// The default locale of each language. The table is constant data, so it is there from load to exit.
#include <algorithm>
#include <iterator>

#include "miravel/locales.h"
#include "platform/locale/locale_id.h"

namespace miravel {
namespace {

constexpr MuiBaseLangMap createBaseLangMap() {
  return {{
      {"af", "af-ZA"},           {"am", "am-ET"},           {"ar", "ar-SA"},           {"arn", "arn-CL"},
      {"as", "as-IN"},           {"az-Cyrl", "az-Cyrl-AZ"}, {"az-Latn", "az-Latn-AZ"}, {"ba", "ba-RU"},
      {"be", "be-BY"},           {"bg", "bg-BG"},           {"bn", "bn-IN"},           {"bo", "bo-CN"},
      {"br", "br-FR"},           {"bs-Cyrl", "bs-Cyrl-BA"}, {"bs-Latn", "bs-Latn-BA"}, {"ca", "ca-ES"},
      {"co", "co-FR"},           {"cs", "cs-CZ"},           {"cy", "cy-GB"},           {"da", "da-DK"},
      {"de", "de-DE"},           {"dsb", "dsb-DE"},         {"dv", "dv-MV"},           {"el", "el-GR"},
      {"en", "en-US"},           {"es", "es-ES"},           {"et", "et-EE"},           {"eu", "eu-ES"},
      {"fa", "fa-IR"},           {"fi", "fi-FI"},           {"fil", "fil-PH"},         {"fo", "fo-FO"},
      {"fr", "fr-FR"},           {"fy", "fy-NL"},           {"ga", "ga-IE"},           {"gd", "gd-GB"},
      {"gl", "gl-ES"},           {"gsw", "gsw-FR"},         {"gu", "gu-IN"},           {"ha-Latn", "ha-Latn-NG"},
      {"he", "he-IL"},           {"hi", "hi-IN"},           {"hr", "hr-HR"},           {"hsb", "hsb-DE"},
      {"hu", "hu-HU"},           {"hy", "hy-AM"},           {"id", "id-ID"},           {"ig", "ig-NG"},
      {"ii", "ii-CN"},           {"is", "is-IS"},           {"it", "it-IT"},           {"iu-Cans", "iu-Cans-CA"},
      {"iu-Latn", "iu-Latn-CA"}, {"ja", "ja-JP"},           {"ka", "ka-GE"},           {"kk", "kk-KZ"},
      {"kl", "kl-GL"},           {"km", "km-KH"},           {"kn", "kn-IN"},           {"ko", "ko-KR"},
      {"kok", "kok-IN"},         {"ky", "ky-KG"},           {"lb", "lb-LU"},           {"lo", "lo-LA"},
      {"lt", "lt-LT"},           {"lv", "lv-LV"},           {"mi", "mi-NZ"},           {"mk", "mk-MK"},
      {"ml", "ml-IN"},           {"mn", "mn-CN"},           {"moh", "moh-CA"},         {"mr", "mr-IN"},
      {"ms", "ms-MY"},           {"mt", "mt-MT"},           {"nb", "nb-NO"},           {"ne", "ne-NP"},
      {"nl", "nl-NL"},           {"nn", "nn-NO"},           {"nso", "nso-ZA"},         {"oc", "oc-FR"},
      {"or", "or-IN"},           {"pa", "pa-IN"},           {"pl", "pl-PL"},           {"prs", "prs-AF"},
      {"ps", "ps-AF"},           {"pt", "pt-BR"},           {"qut", "qut-GT"},         {"quz", "quz-BO"},
      {"rm", "rm-CH"},           {"ro", "ro-RO"},           {"ru", "ru-RU"},           {"rw", "rw-RW"},
      {"sa", "sa-IN"},           {"sah", "sah-RU"},         {"se", "se-NO"},           {"si", "si-LK"},
      {"sk", "sk-SK"},           {"sl", "sl-SI"},           {"sma", "sma-NO"},         {"smj", "smj-NO"},
      {"smn", "smn-FI"},         {"sms", "sms-FI"},         {"sq", "sq-AL"},           {"sr-Cyrl", "sr-Cyrl-CS"},
      {"sr-Latn", "sr-Latn-CS"}, {"sv", "sv-SE"},           {"sw", "sw-KE"},           {"syr", "syr-SY"},
      {"ta", "ta-IN"},           {"te", "te-IN"},           {"tg-Cyrl", "tg-Cyrl-TJ"}, {"th", "th-TH"},
      {"tk", "tk-TM"},           {"tn", "tn-ZA"},           {"tr", "tr-TR"},           {"tt", "tt-RU"},
      {"tzm", "tzm-DZ"},         {"ug", "ug-CN"},           {"uk", "uk-UA"},           {"ur", "ur-PK"},
      {"uz-Cyrl", "uz-Cyrl-UZ"}, {"uz-Latn", "uz-Latn-UZ"}, {"vi", "vi-VN"},           {"wo", "wo-SN"},
      {"xh", "xh-ZA"},           {"yo", "yo-NG"},           {"zh-Hans", "zh-CN"},      {"zh-Hant", "zh-TW"},
      {"zu", "zu-ZA"},
  }};
}

constexpr std::string_view keyOf(const MuiBaseLanguage& row) { return row.neutralName; }

static_assert(std::ranges::is_sorted(createBaseLangMap().rows, {}, keyOf));

}  // namespace

std::string getBaseLanguage(std::string_view neutralName) {
  const auto* row = std::ranges::lower_bound(baseLangMap.rows, neutralName, {}, keyOf);
  return row != std::end(baseLangMap.rows) && keyOf(*row) == neutralName ? row->defaultLocale : "";
}

}  // namespace miravel

constinit const MuiBaseLangMap baseLangMap = miravel::createBaseLangMap();
