// Fractions in notifications, written with a point whatever the host's locale is.
#pragma once

#include <charconv>
#include <iterator>
#include <string>

namespace miravel {

inline std::string decimal(float value, int places) {
  char text[64];  // The largest float has 39 digits.
  return {text, std::to_chars(text, std::end(text), value, std::chars_format::fixed, places).ptr};
}

}  // namespace miravel
