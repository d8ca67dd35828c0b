// How the UI records become XML and come back from it. A record lists its fields once, in the order in which they are
// written, in a function that is run with a RecordWriter or with a RecordReader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "appletclients/records/action_receiver.h"
#include "foundation/xml/xml_element.h"
#include "foundation/xml/xml_parser.h"

namespace miravel {

template <typename Enum>
struct Word {
  Enum value;
  std::string_view text;
};

// In a table of words, the first stands in for every word and every value that is not listed.
template <typename Enum, size_t N>
Enum valueOf(const Word<Enum> (&words)[N], std::string_view text) {
  const auto found = std::ranges::find(words, text, &Word<Enum>::text);
  return (found != std::end(words) ? *found : words[0]).value;
}

template <typename Enum, size_t N>
std::string wordOf(const Word<Enum> (&words)[N], Enum value) {
  const auto found = std::ranges::find(words, value, &Word<Enum>::value);
  return std::string((found != std::end(words) ? *found : words[0]).text);
}

class RecordWriter {
 public:
  explicit RecordWriter(const char* root) : root_(root) {}

  void operator()(std::string name, FNXUtils::XMLValue value) { root_.add(std::move(name), std::move(value)); }
  template <typename Enum, size_t N>
  void operator()(const char* name, Enum value, const Word<Enum> (&words)[N]) {
    root_.add(name, wordOf(words, value));
  }
  void operator()(const ActionReceiverClientInfo& receiver);

  FNXUtils::XMLElement& root() { return root_; }

 private:
  FNXUtils::XMLElement root_;
};

// A missing element is read as an empty one.
class RecordReader {
 public:
  RecordReader(const char* root, const std::string& xml) : root_(root), parser_(xml) {}

  void operator()(const char* name, std::string& field) const;
  void operator()(const char* name, bool& field) const;
  void operator()(const char* name, int32_t& field) const;
  template <typename Enum, size_t N>
  void operator()(const char* name, Enum& field, const Word<Enum> (&words)[N]) const {
    field = valueOf(words, textOf(name));
  }
  // Found anywhere in the document.
  void operator()(ActionReceiverClientInfo& receiver) const;

  // False for text that is not XML, which must leave the record as it is.
  explicit operator bool() const { return parser_.isInitialized(); }
  std::string textOf(const char* name) const;
  const FNXUtils::XMLParser& parser() const { return parser_; }

 private:
  std::string root_;
  FNXUtils::XMLParser parser_;
};

}  // namespace miravel
