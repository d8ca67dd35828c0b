#include <algorithm>

#include "download/download_fixture.h"
#include "os/clock.h"
#include "os/process.h"

namespace miravel {
namespace {

using namespace std::chrono_literals;
using enum DownloadState;
using testing::Contains;
using testing::HasSubstr;
using testing::Key;
using testing::Not;

class Http : public Download {
 protected:
  ErrorStruct probeFailure() {
    prepare();
    EXPECT_EQ(downloader->startDownload(), DLE_FAILURE);
    return lastError();
  }

  bool allowsRanges() const {
    uint64_t size = 0;
    bool ranges = false;
    downloader->getFileSize(size, ranges);
    return ranges;
  }

  // The same server under another host name.
  std::string urlByName(const std::string& path) const { return "http://localhost:" + server.port().number() + path; }
};

TEST_F(Http, SendsTheUrlAndHeadersAsGivenButNoInjectedOnes) {
  request.serverFilePath = server.url("a%2Fb/../c d/100%/\xC3\xA9?sig=x%2By+z");
  request.localFileName = "file.bin";
  request.prefs.extraHeaders = {{"X-Good", "1"}, {"X-Bad", "1\r\nX-Injected: 1"}};
  start();
  ASSERT_TRUE(completes());
  for (const Request& asked : server.requests()) {
    EXPECT_EQ(asked.target, "/a%2Fb/../c%20d/100%25/%C3%A9?sig=x%2By+z");
    EXPECT_THAT(asked.headers, testing::IsSupersetOf(std::map<std::string, std::string>{
                                   {"Cookie", ""}, {"User-Agent", "Nimbrel Cloud"}, {"X-Good", "1"}}));
    EXPECT_THAT(asked.headers, Not(Contains(Key(testing::AnyOf("X-Bad", "X-Injected", "Accept-Encoding")))));
  }
}

TEST_F(Http, CollectsCookiesAtEveryHopAndKeepsThemToTheirHost) {
  // The store is the process's, so these cookies are kept to a path of their own.
  request.serverFilePath = server.url("shop/file.bin");
  server.script([&](const Request& asked, Reply& reply) {
    if (asked.target == "/login") {
      reply = {.status = 302, .headers = {{"Location", "welcome"}, {"Set-Cookie", "a=1; Path=/shop"}}};
    }
    if (asked.target == "/welcome") reply.set("Set-Cookie", "b=2; Path=/shop");
    if (asked.target == "/shop/file.bin") reply = {.status = 307, .headers = {{"Location", urlByName("/shop/mirror")}}};
  });
  prepare();
  ASSERT_EQ(downloader->setCookieFromURL(server.url("login")), DLE_SUCCESS);
  ASSERT_EQ(downloader->startDownload(), DLE_SUCCESS);
  ASSERT_TRUE(completes());
  for (Request& asked : server.fetches()) {
    EXPECT_EQ(asked.headers["Cookie"], asked.target == "/shop/file.bin" ? "a=1;b=2;" : "") << asked.target;
  }
}

TEST_F(Http, KeepsTheClientsCredentialsFromAnotherHost) {
  request.prefs.extraHeaders = {{"Authorization", "Bearer secret"}, {"cookie", "own=1"}, {"User-Agent", "mine"}};
  server.script([&](const Request& asked, Reply& reply) {
    if (asked.target == "/file.bin") reply = {.status = 301, .headers = {{"Location", "/near"}}, .body = "moved"};
    if (asked.target == "/near") reply = {.status = 302, .headers = {{"Location", urlByName("/far")}}};
  });
  start();
  ASSERT_TRUE(completes());
  for (Request& asked : server.requests()) {
    const bool isFar = asked.target == "/far";
    EXPECT_EQ(asked.headers["Authorization"], isFar ? "" : "Bearer secret");
    EXPECT_EQ(asked.headers["cookie"], isFar ? "" : "own=1");
    EXPECT_EQ(asked.headers["User-Agent"], "mine");
  }
}

TEST_F(Http, KeepsALoginInTheUrlFromAnotherHostAndOutOfTheLog) {
  request.serverFilePath = "http://anna:s3cret@" + server.port().address() + "/file.bin";
  server.script([&](const Request& asked, Reply& reply) {
    if (asked.target == "/file.bin") reply = {.status = 302, .headers = {{"Location", "/near"}}};
    if (asked.target == "/near") {
      reply = {.status = 302, .headers = {{"Location", "//localhost:" + server.port().number() + "/far"}}};
    }
  });
  start();
  ASSERT_TRUE(completes());
  downloader->close();
  for (Request& asked : server.requests()) {
    EXPECT_EQ(asked.headers["Authorization"], asked.target == "/far" ? "" : "Basic YW5uYTpzM2NyZXQ=");
  }
  EXPECT_THAT(engineLog(), testing::AllOf(HasSubstr("http://anna:***@127.0.0.1:"), Not(HasSubstr("s3cret"))));
}

TEST_F(Http, NamesWhyTheProbeFailed) {
  // A whole chain of redirects has to fit into one time-out.
  os::setClockSpeed(1);
  server.setContent("small");
  const struct {
    Reply reply;
    int type;
    int code;
    size_t requests;
  } cases[] = {
      {{.status = 404}, -4, 404, 1},
      {{.status = 401}, -7, 401, 1},
      {{.status = 503}, -40, 503, 5},
      {{.status = 302, .headers = {{"Location", "/again"}}}, -40, -2, 21},
      {{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}}, -40, 302, 1},
  };
  for (const auto& expected : cases) {
    const size_t earlier = server.requests().size();
    server.script([&](const Request&, Reply& reply) { reply = expected.reply; });
    const ErrorStruct error = probeFailure();
    EXPECT_EQ(error.errorType, expected.type);
    EXPECT_EQ(error.errorCode, expected.code);
    EXPECT_EQ(server.requests().size() - earlier, expected.requests) << expected.code;
  }

  const auto retries = [] {
    const std::string log = engineLog();
    size_t count = 0;
    for (size_t at = log.find("Retrying now"); at != std::string::npos; at = log.find("Retrying now", at + 1)) ++count;
    return count;
  };
  const size_t retriesBefore = retries();
  const test::LoopbackPort closed;
  request.serverFilePath = closed.url("file.bin");
  EXPECT_THAT(probeFailure(), IsError(-45, 61, ErrorAction::RetryAtOnce));
  // The fifth failure gives up without announcing another try.
  EXPECT_EQ(retries() - retriesBefore, 4);
  EXPECT_THAT(engineLog(), HasSubstr("Retry Count: 5 reached for retriving file size"));
  EXPECT_EQ(downloader->setCookieFromURL(closed.url()), DLE_OPERATION_FAILED);
  request.serverFilePath = "http://bad host/file.bin";
  EXPECT_THAT(probeFailure(), IsError(-4, -3, ErrorAction::Fatal));
}

TEST_F(Http, GivesUpOnASilentServer) {
  os::setClockSpeed(500);
  server.script([](const Request&, Reply& reply) { reply.silent = true; });
  EXPECT_THAT(probeFailure(), IsError(-45, 60, ErrorAction::RetryAtOnce));
}

TEST_F(Http, GivesASlowChainOfRedirectsOneTimeOut) {
  // Each hop keeps well within the time-out, so only the chain as a whole can exceed it.
  os::setClockSpeed(200);
  const auto slowRedirect = [](Reply& reply) {
    reply = {.status = 302, .headers = {{"Location", "/again"}}, .silent = true, .stallFor = 100ms};
  };
  server.script([&](const Request&, Reply& reply) { slowRedirect(reply); });
  EXPECT_THAT(probeFailure(), IsError(-45, 60, ErrorAction::RetryAtOnce));

  // The range test gives up the same way, and the file comes in one stream.
  const auto isRangeTest = [](const Request& asked) { return asked.method == "GET" && !asked.fetchesContent(); };
  server.script([&](const Request& asked, Reply& reply) {
    if (isRangeTest(asked)) slowRedirect(reply);
  });
  start();
  ASSERT_TRUE(completes());
  EXPECT_FALSE(allowsRanges());
  EXPECT_THAT(engineLog(), HasSubstr("Byte-Range Call: some intermittent error while fetching remote file size. "
                                     "Retrying now. Error code is 60"));
  EXPECT_LT(std::ranges::count_if(server.requests(), isRangeTest), 20);
}

// Servers of other authors.
class Peers : public Http {
 protected:
  Peers() {
    test::writeFile(test::scratchPath("www/file.bin"), server.content());
    request.serverFilePath = busybox.url("file.bin");
  }

  test::ServerProcess startProxy() {
    const std::string settings = test::writeFile(
        test::scratchPath("proxy.conf"), "Listen 127.0.0.1\nPort " + proxyPort.number() + "\nBasicAuth anna s3cret\n");
    for (const char* name : {"http_proxy", "https_proxy"}) test::setVariable(name, proxyPort.url());
    return {proxyPort, "tinyproxy", {"-d", "-c", settings}};
  }

  test::ServerProcess startTls() {
    const std::string key = test::scratchPath("key.pem");
    EXPECT_TRUE(os::succeeds(
        {.program = "openssl",
         .arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                       "/CN=test", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate}}));
    request.serverFilePath = "HTTPS://" + tlsPort.address() + "/file.bin";
    return {tlsPort,
            "socat",
            {"OPENSSL-LISTEN:" + tlsPort.number() + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + certificate +
                 ",key=" + key,
             "TCP:" + busybox.port().address()}};
  }

  test::BusyboxServer busybox{test::makeFolder(test::scratchPath("www"))};
  test::LoopbackPort proxyPort;
  test::LoopbackPort tlsPort;
  const std::string certificate = test::scratchPath("certificate.pem");
};

TEST_F(Peers, DownloadsFromBusyboxInSegments) {
  start();
  EXPECT_TRUE(completes());
  EXPECT_TRUE(allowsRanges());
}

TEST_F(Peers, LogsInToAProxy) {
  const test::ServerProcess proxy = startProxy();
  test::writeFile(test::homePath("Library/Logs/zeb.trace"), "");
  deinitDLELibrary(library);
  initDLELibrary(library);
  EXPECT_THAT(probeFailure(), IsError(-8, 407, ErrorAction::PauseAndReport));

  // This proxy answers a wrong password with 401, as if it were the server.
  request.prefs.proxyUserName = "anna";
  request.prefs.proxyPassword = "wrong";
  EXPECT_THAT(probeFailure().errorCode, testing::AnyOf(401, 407));

  request.prefs.proxyPassword = "s3cret";
  start();
  EXPECT_TRUE(completes());
  EXPECT_THAT(engineLog(), Not(HasSubstr("s3cret")));
}

TEST_F(Peers, TrustsOnlyAKnownCertificateForItsOwnHost) {
  const test::ServerProcess tls = startTls();
  EXPECT_THAT(probeFailure(), IsError(-40, 60, ErrorAction::Fatal));

  test::setVariable("SSL_CERT_FILE", certificate);
  start();
  EXPECT_TRUE(completes());

  request.serverFilePath = "https://localhost:" + tlsPort.number() + "/file.bin";
  EXPECT_THAT(probeFailure(), IsError(-40, 60, ErrorAction::Fatal));
}

TEST_F(Peers, TunnelsThroughAProxy) {
  const test::ServerProcess tls = startTls();
  const test::ServerProcess proxy = startProxy();
  test::setVariable("SSL_CERT_FILE", certificate);
  request.prefs.proxyUserName = "anna";
  request.prefs.proxyPassword = "wrong";
  EXPECT_THAT(probeFailure(), IsError(-8, 407, ErrorAction::PauseAndReport));

  request.prefs.proxyPassword = "s3cret";
  start();
  EXPECT_TRUE(completes());
}

}  // namespace
}  // namespace miravel
