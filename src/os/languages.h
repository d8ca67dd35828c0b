// The user's language settings, read from the environment at each call. Names have no codeset or modifier, and are
// never "C" or "POSIX".
#pragma once

#include <string>
#include <vector>

namespace miravel::os {

// The locale for messages, such as "de_CH". Empty when there is none.
std::string userLocale();

// Best first: the list in LANGUAGE or, without one, the locale.
std::vector<std::string> preferredLanguages();

}  // namespace miravel::os
