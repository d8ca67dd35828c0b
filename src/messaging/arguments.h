// Reads the arguments of a command, or any other small document, by path. A text that is not XML reads as a document
// in which nothing is present. Used by one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/xml_parser.h"

namespace miravel {

class Arguments {
 public:
  explicit Arguments(const std::string& xml) : parser_(xml) {}

  bool isXml() const { return parser_.isInitialized(); }
  bool has(const std::string& path) const { return parser_.nodeExistsXQuery(path); }
  // The text of the first match; an empty element gives an empty text.
  std::optional<std::string> text(const std::string& path) const { return parser_.text(path); }
  // The texts of all matches, in document order.
  std::vector<std::string> texts(const std::string& path) const { return parser_.texts(path); }
  // Whether the first match holds exactly `value`.
  bool is(const std::string& path, std::string_view value) const { return text(path) == value; }
  size_t count(const std::string& path) const { return parser_.nodes(path).size(); }
  // The first match as XML, its own tags included.
  std::optional<std::string> markup(const std::string& path) const;

  const FNXUtils::XMLParser& parser() const { return parser_; }

 private:
  FNXUtils::XMLParser parser_;
};

}  // namespace miravel
