// Builds the small documents that the library sends: replies, notifications and UI records. An element is a plain
// value, and its text is escaped when it is written.
//
//   XMLElement output("output", {{"result", "success"}, {"file", {{"size", 42}, {"isComplete", true}}}});
//   if (failed) output.add("errorType", type);
//   return output.toXML();
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/xml.h"

namespace miravel::FNXUtils {

// A text, "true" or "false", or an integer in decimal.
struct XMLValue {
  XMLValue(std::string value) : text(std::move(value)) {}
  XMLValue(std::string_view value) : text(value) {}
  XMLValue(const char* value) : text(value ? value : "") {}
  template <std::integral T>
  XMLValue(T value) {
    if constexpr (std::same_as<T, bool>) {
      text = value ? "true" : "false";
    } else {
      text = std::to_string(value);
    }
  }

  std::string text;
};

class XMLElement {
 public:
  explicit XMLElement(std::string name) : name_(std::move(name)) {}
  XMLElement(std::string name, XMLValue value) : name_(std::move(name)), text_(std::move(value.text)) {}
  XMLElement(std::string name, std::initializer_list<XMLElement> children)
      : name_(std::move(name)), children_(children) {}

  // These append, and return this element.
  XMLElement& add(XMLElement child);
  XMLElement& add(std::string name, XMLValue value);
  XMLElement& addAttribute(std::string name, XMLValue value);

  // Indented, without a declaration. An element or attribute whose name XML does not allow is left out.
  std::string toXML() const;

 private:
  os::xml::Node* build(os::xml::Store& store) const;

  std::string name_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<XMLElement> children_;
};

}  // namespace miravel::FNXUtils
