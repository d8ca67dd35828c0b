/* Orders locale names by the user's language preferences, and gives two error messages in the user's language.
 *
 * A locale array belongs to the caller and ends with a null pointer. Sorting moves its pointers and leaves the texts
 * alone. Names may use "-" or "_" and any case. Every function may be called from any thread. */
#ifndef MIRAVEL_LOCALES_H
#define MIRAVEL_LOCALES_H

#include <stddef.h>

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

/* Moves the preferred locales to the front, best first, and gives their number. The rest keep their order. */
MIRAVEL_API int MuiSortLocalesPerUserPreference(const char** locales);
/* The same. */
MIRAVEL_API int MuiSortLocalesFlavoredTop(const char** locales);

/* Puts these names in the place of the user's preferences, for the whole process. Null, or no name, takes that back. */
MIRAVEL_API void MuiForceOrderOfOsLocales(const char** locales);

/* Both give a text of allMessages. The second sorts `appLocales`, and speaks the first of them that it knows. */
MIRAVEL_API const wchar_t* MuiGetLocaleUnavailableErrorMessage(void);
MIRAVEL_API const wchar_t* MuiGetUnsupportedSystemLocaleErrorMessage(const char** appLocales);

/* These two do nothing. */
MIRAVEL_API void MuiForceOsAnsiCP(void);
MIRAVEL_API void MuiRemoveUnsupportedLocales(void);

enum { kMuiMessageLanguageCount = 32, kMuiBaseLanguageCount = 129 };

typedef struct MuiMessages {
  const char* locale;
  const wchar_t* unavailable; /* The application's localized resources failed to load. */
  const wchar_t* unsupported; /* The application does not support the system's language. */
} MuiMessages;

/* The last row has an empty name, and serves the users of every other language. */
MIRAVEL_API extern const MuiMessages allMessages[kMuiMessageLanguageCount + 1];

typedef struct MuiBaseLanguage {
  const char* neutralName;   /* "pt", "zh-Hant" */
  const char* defaultLocale; /* "pt-BR", "zh-TW" */
} MuiBaseLanguage;

typedef struct MuiBaseLangMap {
  MuiBaseLanguage rows[kMuiBaseLanguageCount]; /* Ordered by neutralName. */
} MuiBaseLangMap;

MIRAVEL_API extern const MuiBaseLangMap baseLangMap;

MIRAVEL_END_DECLS

#endif
