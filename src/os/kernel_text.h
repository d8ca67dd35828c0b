// Reading the small text files of /proc and /sys.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace miravel::os {

// The value in the first line of the form "name: value"; empty when there is none.
inline std::string_view fieldOf(std::string_view text, std::string_view name) {
  constexpr std::string_view kBlanks = " \t";
  while (!text.empty()) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    const size_t colon = line.find_first_not_of(kBlanks, name.size());
    if (!line.starts_with(name) || colon == line.npos || line[colon] != ':') continue;
    return line.substr(std::min(line.find_first_not_of(kBlanks, colon + 1), line.size()));
  }
  return {};
}

// 0 when the text does not begin with a digit.
inline uint64_t leadingNumber(std::string_view text, int base = 10) {
  uint64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number, base);
  return number;
}

}  // namespace miravel::os
