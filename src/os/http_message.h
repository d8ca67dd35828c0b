// The pieces of an HTTP message as plain values, and their parsers. Nothing here touches the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/text.h"

namespace miravel::os {

// Without the blanks, tabs and line ends around it.
std::string_view trimmedField(std::string_view text);

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;

  // The first header of that name; empty when there is none.
  std::string value(std::string_view name) const;
};

// `text` is the status line and the header lines. Lines that are no headers are skipped.
std::optional<HttpResponseHead> parseResponseHead(std::string_view text);

struct HttpUrl {
  std::string text;  // The whole of it.
  bool secure = false;
  std::string host;  // In lower case.
  uint16_t port = 0;
  std::string path;  // Without the query.
};

// None unless it is a well-formed http or https URL. Percent escapes stay as they are.
std::optional<HttpUrl> parseHttpUrl(const std::string& text);
// Where a "Location" header leads from `base`, on the same terms.
std::optional<HttpUrl> resolveHttpUrl(const HttpUrl& base, const std::string& location);

// In seconds since 1970.
std::optional<int64_t> parseHttpDate(const std::string& text);

}  // namespace miravel::os
