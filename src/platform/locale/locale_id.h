// Locale names: one name taken apart, a list of names, and the default locale of each language. The objects are plain
// values. No subtag is checked against a registry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miravel {

// A language, an optional script and an optional region, as in "pt_br" or "sr-Latn-CS".
class LocaleId {
 public:
  explicit LocaleId(const char* text = nullptr) { fromString(text); }

  // Normalises the case and fills in a script that goes without saying. A text that does not parse gives the empty
  // locale.
  bool fromString(const char* text);
  void clear();

  const std::string& language() const { return language_; }
  const std::string& script() const { return script_; }
  const std::string& region() const { return region_; }

  bool needScriptAlways() const;
  bool needScriptIfNoRegion() const;

  // "zh-TW", "sr-Cyrl-RS": the script is written only where it is needed.
  std::string getName() const;
  // "fr", "zh-Hant": the name without a region.
  std::string getParentName() const;

  bool isEqual(const LocaleId& other) const { return getName() == other.getName(); }
  bool hasSameParent(const LocaleId& other) const { return getParentName() == other.getParentName(); }

 private:
  bool takeSubtag(const std::string& subtag);
  void implyScript();

  std::string language_;
  std::string script_;
  std::string region_;
};

// Locale names in order, spelled as they were given.
class CLocaleList {
 public:
  explicit CLocaleList(const char* text = nullptr) { FromString(text); }

  // Replaces the list by the names in the text, which any character that no name holds separates. Gives their number.
  int FromString(const char* text);
  void AddLocale(std::string name) { names_.push_back(std::move(name)); }
  void clear() { names_.clear(); }

  size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  const std::string& operator[](size_t index) const { return names_[index]; }

 private:
  std::vector<std::string> names_;
};

// The default locale for a parent name, such as "zh-TW" for "zh-Hant". Empty when there is none.
std::string getBaseLanguage(std::string_view neutralName);

}  // namespace miravel
