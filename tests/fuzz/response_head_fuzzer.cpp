// The head of an HTTP response, as the download engine judges it. An input is the status line and the headers.
#include <algorithm>

#include "download/http/response_checks.h"
#include "fuzz/harness.h"
#include "os/cookies.h"

namespace miravel::fuzz {
namespace {

constexpr uint64_t kFileSize = 1000;
// Both ends count: 0 to 999 is the whole file of 1000 bytes, and 100 to 199 is a part of 100. The
// two ranges let checkRange reach its branch for a 200 as well as the one for a 206.
constexpr dle::ByteRange kAskedRanges[] = {{0, kFileSize - 1}, {100, 199}};

// Such a text cannot end a line of the next request and begin another.
bool staysOnItsLine(std::string_view text) {
  // The length 3 is given because the literal holds a zero. Without it the view would end after
  // "\r\n", and a zero in the text would go unnoticed.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void checkRange(const os::HttpResponseHead& head, dle::ByteRange asked) {
  const std::string tag = "\"v1\"";
  const auto length = dle::checkRangeAnswer(head, asked, {kFileSize, tag});
  if (!length) return;
  require(length->least == asked.length() && length->most <= asked.length(), "a body must fill its segment exactly");
  // A weak W/"v1" passes because only the end is compared. Values of at most two characters, such
  // as an empty one or a bare W/, are let through as well.
  require(head.value("ETag").ends_with(tag) || head.value("ETag").size() <= std::string_view("W/").size(),
          "bytes of another file are refused");
  if (head.status == dle::kStatusOk) {
    require(asked.length() == kFileSize, "the whole file is no answer to a request for a part");
    return;
  }
  const std::string range = head.value("Content-Range");
  // For the range 100 to 199, "bytes 100-199/1000" passes: it ends with 1000 and holds "100-".
  require(head.status == dle::kStatusPartialContent && range.ends_with(std::to_string(kFileSize)) &&
              range.find(std::to_string(asked.first) + '-') != std::string::npos,
          "a part begins where it was asked to", range);
}

void checkStatus(const os::HttpResponseHead& head, bool singleStream) {
  dle::DownloadPreferences prefs;
  prefs.singleStreamInEffect = singleStream;
  const dle::DLEErrorInfo error = dle::errorOfStatus(head, prefs);
  // Each of these conditions is an implication written as "not A, or B": below 400 nothing is
  // asked of the error, from 400 on there must be one.
  require(head.status < 400 || error.kind != dle::DLEErrorKind::None, "a failure is never a success");
  require(error.kind != dle::DLEErrorKind::BackOff || error.retryAfterSeconds <= prefs.maxRetryAfterInEffect,
          "a server cannot make the engine wait beyond its limit");
  require(head.status != dle::kStatusPartialContent || !dle::checkPlainAnswer(head, {}, {kFileSize, ""}),
          "a part is no answer to a request for the whole file");
}

void checkCookies(const os::HttpResponseHead& head, const os::HttpUrl& origin) {
  os::CookieStore store;
  store.store(origin, head);
  for (const os::Cookie& cookie : store.cookiesFor(origin)) {
    require(staysOnItsLine(cookie.name + cookie.value), "a cookie adds no header", cookie.name);
  }
  // One stranger shares only the suffix co.uk, one ends in the same letters without a dot before
  // them, and one is the suffix itself. All keep the path /a/b, so a cookie cannot be held back
  // merely because of its path.
  for (const char* stranger : {"https://other.co.uk/a/b", "https://notmaker.co.uk/a/b", "https://co.uk/a/b"}) {
    require(store.cookiesFor(os::parseHttpUrl(stranger).value()).empty(), "a cookie stays with its site", stranger);
  }
}

void checkRedirect(const os::HttpResponseHead& head, const os::HttpUrl& origin) {
  const auto next = os::resolveHttpUrl(origin, dle::escapeIllegalBytes(head.value("Location")));
  if (!next) return;
  require(next->text.starts_with(next->secure ? "https://" : "http://") && staysOnItsLine(next->text),
          "a redirect leads to HTTP", next->text);
  // The cookies are chosen by the one, and the connection is made by the other.
  const auto again = os::parseHttpUrl(next->text);
  // A text that does not parse again is let through. If it does parse, host and port must come out
  // the same.
  require(!again || (again->host == next->host && again->port == next->port), "a URL names one server", next->text);
}

}  // namespace

void tryInput(std::string_view input) {
  static const os::HttpUrl origin = os::parseHttpUrl("https://files.maker.co.uk/a/b").value();
  const auto head = os::parseResponseHead(input);
  if (!head) return;
  for (const dle::ByteRange asked : kAskedRanges) checkRange(*head, asked);
  for (const bool singleStream : {false, true}) checkStatus(*head, singleStream);
  checkCookies(*head, origin);
  checkRedirect(*head, origin);
}

}  // namespace miravel::fuzz
