// A property list as a plain value. Only texts, arrays and dictionaries are kept; any other value, like one that is
// missing, reads as none of the three, so lookups can be chained without a test at each step.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace miravel::os {

class PropertyList {
 public:
  using Array = std::vector<PropertyList>;
  using Dictionary = std::vector<std::pair<std::string, PropertyList>>;

  PropertyList() = default;
  PropertyList(std::string text) : value_(std::move(text)) {}
  PropertyList(Array items) : value_(std::move(items)) {}
  PropertyList(Dictionary entries) : value_(std::move(entries)) {}

  // Reads the XML form and the binary one. Refuses a list that could nest many thousands deep or fill the memory.
  static std::optional<PropertyList> parse(std::string_view bytes);
  std::string toXml() const;

  // Each is empty when the value is of another kind.
  std::optional<std::string> text() const;
  const Array& items() const;
  const Dictionary& entries() const;
  const PropertyList& operator[](std::string_view key) const;

  bool isDictionary() const { return std::holds_alternative<Dictionary>(value_); }

 private:
  std::variant<std::monostate, std::string, Array, Dictionary> value_;
};

}  // namespace miravel::os
