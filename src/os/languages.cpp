#include "os/languages.h"

#include <sstream>
#include <utility>

#include "os/settings.h"

namespace miravel::os {
namespace {

std::string plainName(const std::string& locale) {
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

}  // namespace

std::string userLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const auto locale = settings::variable(variable)) return plainName(*locale);
  }
  return {};
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  const auto add = [&](std::string name) {
    if (!name.empty()) languages.push_back(std::move(name));
  };
  std::istringstream list(settings::variable("LANGUAGE").value_or(""));
  for (std::string entry; std::getline(list, entry, ':');) add(plainName(entry));
  if (languages.empty()) add(userLocale());
  return languages;
}

}  // namespace miravel::os
