// A client's URL, taken apart and put together again in a form that can be sent.
#pragma once

#include <string>
#include <string_view>

namespace miravel::dle {

struct UrlParts {
  bool https = false;
  std::string host;
  int port = 0;
  std::string path;  // With its query, without the leading "/".

  // Any scheme but https counts as http. `httpsByDefault` decides for a URL that names none.
  static UrlParts split(std::string_view url, bool httpsByDefault = false);
  // Leaves out the scheme's own port, and escapes the path.
  std::string compose() const;
};

// Escapes the bytes that no URL may hold. Valid escapes stay as written: a signed URL does not survive their decoding.
std::string escapeIllegalBytes(std::string_view text);

// For logs: the URL with the password of its login, if it has one, blanked out.
std::string withoutPassword(std::string url);

}  // namespace miravel::dle
