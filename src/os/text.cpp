#include "os/text.h"

#include <iconv.h>
#include <utf8proc.h>
#include <uuid.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace miravel::os {
namespace {

const utf8proc_uint8_t* bytesOf(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

utf8proc_ssize_t lengthOf(std::string_view text) { return static_cast<utf8proc_ssize_t>(text.size()); }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, lowerAscii, lowerAscii);
}

bool isAscii(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char byte) { return byte < 0x80; });
}

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    utf8proc_int32_t character = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytesOf(text), lengthOf(text), &character);
    if (length <= 0) return false;
    text.remove_prefix(static_cast<size_t>(length));
  }
  return true;
}

std::string toNfc(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  utf8proc_uint8_t* composed = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
  const utf8proc_ssize_t length = utf8proc_map(bytesOf(text), lengthOf(text), &composed, options);
  const std::unique_ptr<utf8proc_uint8_t, decltype(&free)> owner(composed, &free);
  if (length < 0) return std::string(text);
  return {reinterpret_cast<const char*>(composed), static_cast<size_t>(length)};
}

std::optional<std::string> fromUtf16(std::string_view bytes) {
  if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
  iconv_t converter = iconv_open("UTF-8", "UTF-16");
  if (reinterpret_cast<intptr_t>(converter) == -1) return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> owner(converter, &iconv_close);

  // Two bytes never become more than three.
  std::string text(bytes.size() / 2 * 3, '\0');
  char* input = const_cast<char*>(bytes.data());
  char* output = text.data();
  size_t unread = bytes.size();
  size_t room = text.size();
  iconv(converter, &input, &unread, &output, &room);
  if (unread != 0) return std::nullopt;
  text.resize(text.size() - room);
  return text;
}

std::string newUuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[UUID_STR_LEN];
  uuid_unparse_upper(id, text);
  return text;
}

}  // namespace miravel::os
