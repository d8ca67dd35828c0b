#include "os/http_client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scripted_server.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using Phase = os::HttpClient::Phase;

constexpr size_t kBodySize = 32 * 1024 * 1024;
// The most that libcurl hands over at a time is its receive buffer.
constexpr size_t kOneDelivery = 256 * 1024;

// A reader that takes a little at a time, as a download does when its next buffer is not ready yet.
struct SlowReader {
  os::HttpClient& client;
  std::string body;
  size_t mostHeldBack = 0;

  size_t read(size_t room) {
    std::string buffer(room, '\0');
    const size_t count = client.receive(buffer, 10s);
    body.append(buffer, 0, count);
    mostHeldBack = std::max(mostHeldBack, client.heldBack());
    return count;
  }

  // Until the answer ends, or a read after the head brings nothing.
  void readToEnd() {
    while (client.phase() == Phase::Receiving) {
      const bool hadHead = client.head().has_value();
      if (read(4096) == 0 && hadHead) return;
    }
  }
};

TEST(HttpClient, HoldsBackNoMoreThanADeliveryForASlowReader) {
  test::ScriptedServer server(test::randomBytes(kBodySize));
  os::HttpClient client;
  client.start({.url = server.url()});
  SlowReader reader{client};
  reader.readToEnd();
  EXPECT_EQ(client.phase(), Phase::Complete);
  EXPECT_TRUE(reader.body == server.content()) << reader.body.size() << " bytes";
  EXPECT_LE(reader.mostHeldBack, kOneDelivery);
}

TEST(HttpClient, LeavesNothingOfAnAbandonedAnswerToTheNextRequest) {
  test::ScriptedServer server(test::randomBytes(kBodySize));
  os::HttpClient client;
  client.start({.url = server.url()});
  SlowReader first{client};
  while (first.body.size() < 1024 * 1024) first.read(4096);
  client.abandon();

  server.setContent("small");
  client.start({.url = server.url()});
  SlowReader second{client};
  second.readToEnd();
  EXPECT_EQ(client.phase(), Phase::Complete);
  EXPECT_EQ(second.body, "small");
}

}  // namespace
}  // namespace miravel
