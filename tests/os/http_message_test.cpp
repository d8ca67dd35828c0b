/*
 * Checks the parsing of a response head and the choice of cookies for a URL. The cookie tests hand
 * a CookieStore the headers of an answer from some origin and then ask cookiesFor what would go to
 * another URL, all without a network.
 */
#include "os/http_message.h"

#include <gtest/gtest.h>

#include "os/cookies.h"

namespace miravel {
namespace {

TEST(HttpMessage, ParsesAHead) {
  // The name etag is matched in any letter case and its value trimmed, the line without a colon is
  // skipped, and the line that starts with a tab continues X, which becomes "1 2".
  const auto head = os::parseResponseHead("HTTP/1.1 206 Partial\r\netag:  \"a\" \r\nno header\r\nX: 1\r\n\t2\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 206);
  EXPECT_EQ(head->value("ETag"), "\"a\"");
  EXPECT_EQ(head->value("x"), "1 2");
  for (const char* text : {"", "HTTP/1.1", "HTTP/1.1 ", "HTTP/1.1 20 OK", "HTTP/1.1 -20", "ICY 200 OK"}) {
    EXPECT_FALSE(os::parseResponseHead(text)) << text;
  }
}

TEST(Cookies, GoOnlyWhereTheirOriginMaySendThem) {
  const struct {
    // Domain may widen a cookie to the origin's own parent domain, but not to co.uk, a suffix
    // shared by unrelated sites, nor to a domain the origin is not in.
    const char* setCookie;
    const char* url;
    // Max-Age wins over Expires, so the cookie with both is still sent although its date has
    // passed.
    bool sent;
  } cases[] = {
      {"a=1", "http://WWW.shop.co.uk:81/dir/other", true},
      {"a=1", "http://www.shop.co.uk/directory", false},
      {"a=1", "http://sub.www.shop.co.uk/dir", false},
      {"a=1; domain=.Shop.co.uk; path=/", "http://cdn.shop.co.uk/", true},
      {"a=1; Domain=shop.co.uk; Path=/", "http://myshop.co.uk/", false},
      {"a=1; Domain=co.uk; Path=/", "http://bank.co.uk/", false},
      {"a=1; Domain=bank.co.uk; Path=/", "http://bank.co.uk/", false},
      {"a=1; Secure", "http://www.shop.co.uk/dir", false},
      {"a=1; Secure", "https://www.shop.co.uk/dir", true},
      {"a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://www.shop.co.uk/dir", false},
      {"a=1; Max-Age=999; Expires=Wed, 21 Oct 2015 07:28:00 GMT", "http://www.shop.co.uk/dir", true},
      {"a=1\rX: 1", "http://www.shop.co.uk/dir", false},
  };
  // Without Path a cookie belongs to the folder of this page, /dir: /dir/other lies below it,
  // while /directory merely begins with the same letters. Without Domain it stays with this exact
  // host, on any port.
  const os::HttpUrl origin = *os::parseHttpUrl("https://www.shop.co.uk/dir/page");
  for (const auto& [setCookie, url, sent] : cases) {
    os::CookieStore store;
    store.store(origin, {200, {{"set-cookie", setCookie}}});
    EXPECT_EQ(store.cookiesFor(*os::parseHttpUrl(url)).size(), sent ? 1 : 0) << setCookie << " to " << url;
  }
}

TEST(Cookies, AreReplacedAndWithdrawn) {
  const os::HttpUrl origin = *os::parseHttpUrl("http://127.0.0.1/");
  os::CookieStore store;
  store.store(origin, {200, {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}});
  // The same name replaces the value of a, and a Max-Age of 0 withdraws b.
  store.store(origin, {200, {{"Set-Cookie", "a=3"}, {"Set-Cookie", "b=; Max-Age=0"}}});
  const auto cookies = store.cookiesFor(origin);
  ASSERT_EQ(cookies.size(), 1);
  EXPECT_EQ(cookies[0].value, "3");
}

}  // namespace
}  // namespace miravel
