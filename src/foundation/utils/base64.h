// The one Base64 codec: the standard alphabet of RFC 4648, padded, without line breaks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace miravel {
namespace base64 {

inline constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kPad = '=';

// The six bits of each character; 0 for those outside the alphabet.
inline constexpr auto base64Code = [] {
  std::array<uint8_t, 256> code{};
  for (size_t i = 0; i < kAlphabet.size(); ++i) code[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return code;
}();

// The decoder passes over every other byte, wherever it stands.
constexpr bool isSignificant(uint8_t byte) { return (byte >= '0' && byte <= 'z') || byte == '+' || byte == '/'; }

}  // namespace base64

template <typename Input, typename Output>
Output Base64Encode(Input first, Input last, Output out) {
  while (first != last) {
    uint32_t group = 0;
    int bytes = 0;
    for (; bytes < 3 && first != last; ++bytes, ++first) {
      group |= uint32_t{static_cast<uint8_t>(*first)} << (16 - 8 * bytes);
    }
    for (int i = 0; i < 4; ++i) *out++ = i <= bytes ? base64::kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : base64::kPad;
  }
  return out;
}

// Padding does not end the input: texts that follow each other decode one after the other. When `ok` comes back false,
// what was written is to be discarded.
template <typename Input, typename Output>
Output Base64Decode(Input first, Input last, Output out, bool& ok) {
  using base64::kPad;
  std::array<uint8_t, 4> characters{};
  size_t collected = 0;
  for (; first != last; ++first) {
    const auto byte = static_cast<uint8_t>(*first);
    if (!base64::isSignificant(byte)) continue;
    characters[collected++] = byte;
    if (collected < characters.size()) continue;
    if (characters[0] == kPad || characters[1] == kPad || (characters[2] == kPad && characters[3] != kPad)) break;

    uint32_t group = 0;
    for (const uint8_t character : characters) group = group << 6 | base64::base64Code[character];
    const int bytes = 3 - (characters[2] == kPad) - (characters[3] == kPad);
    for (int i = 0; i < bytes; ++i) *out++ = static_cast<char>(group >> (16 - 8 * i));
    collected = 0;
  }
  ok = collected == 0;
  return out;
}

}  // namespace miravel
