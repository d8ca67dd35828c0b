// The text services that stand on system libraries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace miravel::os {

// Unlike those of <cctype>, these do not follow the host's locale.
constexpr bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAsciiLetterOrDigit(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool equalsIgnoringCase(std::string_view a, std::string_view b);

bool isAscii(std::string_view text);
bool isValidUtf8(std::string_view text);

// Unicode normalization form C. Text that is not UTF-8 is copied unchanged.
std::string toNfc(std::string_view text);

// As UTF-8. None unless the bytes are well-formed UTF-16 that opens with a byte-order mark.
std::optional<std::string> fromUtf16(std::string_view bytes);

// A random UUID: 36 characters, upper case.
std::string newUuid();

}  // namespace miravel::os
