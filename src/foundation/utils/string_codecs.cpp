// StringUtils: GUIDs, Base64, percent escapes and gzip.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>

#include "foundation/logging/log_hook.h"
#include "foundation/utils/base64.h"
#include "foundation/utils/gzip.h"
#include "foundation/utils/string_utils.h"
#include "os/text.h"

namespace miravel::StringUtils {
namespace {

using FNXUtils::logRecord;

constexpr const char* kCategory = "StringUtils";

bool staysInUrl(char c) {
  constexpr std::string_view kMarks = "-_.!~*'()";
  return os::isAsciiLetterOrDigit(c) || kMarks.find(c) != kMarks.npos;
}

}  // namespace

bool GUIDString(std::string& out) {
  out = os::newUuid();
  return true;
}

bool GUIDToBase64(std::string& guid, fnx::AbstractLogger* logger) {
  std::string digits = guid;
  std::erase_if(digits, [](char c) { return c == '{' || c == '}' || c == '-'; });
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16));
  }

  std::string encoded;
  if (!EncodeDataInBase64(bytes.data(), static_cast<int>(bytes.size()), encoded)) {
    logRecord(logger, fnx::WARN, kCategory, "Failed to convert GUID to Base64");
    return false;
  }
  std::ranges::replace(encoded, '/', '_');
  std::ranges::replace(encoded, '+', '-');
  constexpr size_t kPadsOfAGuid = 2;
  guid = encoded.substr(0, encoded.size() - kPadsOfAGuid);
  return true;
}

bool EncodeDataInBase64(const char* data, int length, std::string& out, fnx::AbstractLogger* logger) {
  if (!data || length <= 0) {
    logRecord(logger, fnx::WARN, kCategory, "Invalid arguments to utilEncodeDataInBase64.");
    return false;
  }
  Base64Encode(data, data + length, std::back_inserter(out));
  return true;
}

bool DecodeBase64Data(const char* text, int length, std::string& out, fnx::AbstractLogger* logger) {
  if (!text || length == 0) {
    logRecord(logger, fnx::WARN, kCategory, "Invalid arguments to utilDecodeBase64Data.");
    return false;
  }
  const std::string_view characters(text);
  std::string bytes;
  bool ok = false;
  Base64Decode(characters.begin(), characters.end(), std::back_inserter(bytes), ok);
  if (!ok) {
    logRecord(logger, fnx::WARN, kCategory, "Failed to decode from base 64.");
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool DecodeBase64Data(const char* text, int length, unsigned char** buffer, int& decodedLength,
                      fnx::AbstractLogger* logger) {
  std::string bytes;
  if (!DecodeBase64Data(text, length, bytes, logger)) return false;
  decodedLength = static_cast<int>(bytes.size());
  if (buffer && !bytes.empty()) {
    *buffer = new unsigned char[bytes.size()];
    std::ranges::copy(bytes, *buffer);
  }
  return true;
}

bool GetURLEncodedString(std::string& text) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  if (!os::isValidUtf8(text)) return false;
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (staysInUrl(c)) {
      encoded += c;
    } else {
      encoded += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
    }
  }
  text = std::move(encoded);
  return true;
}

bool GetURLDecodedString(std::string& text) {
  if (!os::isValidUtf8(text)) return false;
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '%') {
      const char* digits = text.data() + i + 1;
      i += 2;
      if (i >= text.size() || std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) return false;
    }
    decoded += static_cast<char>(byte);
  }
  if (!os::isValidUtf8(decoded)) return false;
  text = std::move(decoded);
  return true;
}

bool GunzipString(const std::string& compressed, std::string& out) {
  try {
    std::string_view input = compressed;
    std::string bytes;
    const auto append = [&](std::string_view block) {
      bytes += block;
      return true;
    };
    const bool decoded = gzip::decode([&] { return std::exchange(input, {}); }, append, gzip::Members::First);
    out = decoded ? std::move(bytes) : std::string();
    return decoded;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

}  // namespace miravel::StringUtils
