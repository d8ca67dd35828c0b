#include <gmock/gmock.h>
#include <unistd.h>

#include "helper_applet.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// Standard output and standard error together.
os::Output runHost(std::vector<std::string> arguments, const std::string& input = "") {
  const auto in = os::Descriptor::open(test::writeFile(test::scratchPath("input"), input), O_RDONLY);
  const std::string outputPath = test::writeFile(test::scratchPath("output"), "");
  const auto out = os::Descriptor::open(outputPath, O_WRONLY);
  const auto status = os::run({.program = test::builtPath("miravel-host"),
                               .arguments = std::move(arguments),
                               .input = in->get(),
                               .output = out->get(),
                               .errors = out->get()});
  return {status.valueOr(-1), test::readFile(outputPath)};
}

TEST(HostTool, SendsOneCommandAndClosesWhatItOpened) {
  const auto [status, text] = runHost({"createSession", "sessionType=UpdateSession"});
  EXPECT_EQ(status, 0);
  ASSERT_THAT(text,
              MatchesRegex("createSession: result=success SessionKey=[-0-9A-F]{36} tempPath=/tmp/[-0-9A-F]{36}\n"));
  EXPECT_FALSE(os::exists(text.substr(text.find("/tmp/"), 41)));
}

TEST(HostTool, PlaysAConversationWithBothKindsOfSession) {
  const std::string folder = test::makeFolder(test::scratchPath("a <b> & c"));
  const std::string file = test::writeFile(test::scratchPath("talk"), R"(
# Values reach the library as they are, however odd.
send startApplet <selfDelete>${folder}</selfDelete>
send createSession
set first=${SessionKey}
send createSession \
     sessionType=UpdateSession
set second=${output/SessionKey}
job releaseCurrentDeploymentLock
send closeSessionAsync SessionKey=${first}
send closeSessionAsync SessionKey=${second}
wait CloseSessionResult SessionKey=${second}
wait CloseSessionResult
expect result=success /output[result='success']/SessionKey=${first}
try closeSessionSync SessionKey=${first}
expect result=error
say "both  closed:" ${result}
send closeApplet
)");
  const auto [status, text] = runHost({"--quiet", "--file", file, "--set", "folder=" + folder});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "both  closed: error\n");
  EXPECT_FALSE(os::exists(folder));
}

TEST(HostTool, GivesTheLibraryItsLogFolder) {
  const std::string log = "/tmp/NimbrelCloud/KNB/KNB.log";
  const std::string key =
      runHost({"--quiet"}, "send createSession\nsay ${SessionKey}\njob nonsense").text.substr(0, 36);
  ASSERT_TRUE(os::isFolder(os::parentFolder(log)));
  if (!os::mayAccess(os::nearestExistingPath(log), W_OK)) GTEST_SKIP() << "the log belongs to another user";
  const std::string lines = test::readFile(log);
  EXPECT_THAT(lines, HasSubstr("Product Session is created and key generated is " + key));
  EXPECT_THAT(lines, testing::ContainsRegex(key + "[^\n]*VKMNative[^\n]*Operation nonsense not fount"));
}

TEST(HostTool, PrintsNotificationsAsTheyCome) {
  EXPECT_EQ(runHost({}, "send closeSessionAsync\n").text,
            "  <- CloseSessionResult: result=error\ncloseSessionAsync: result=success\n");
}

TEST(HostTool, SaysWhatWentWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* input;
    int status;
    const char* text;
  } kCases[] = {
      {{"--help"}, "", 0, "Usage: miravel-host"},
      {{"--nonsense"}, "", 2, "--nonsense; see --help"},
      {{"--library", "/no/such.so", "closeQuillet"}, "", 1, "cannot load the library: /no/such.so"},
      {{"--library", "libm.so.6", "closeQuillet"}, "", 1, "undefined symbol: initialize"},
      {{"--file", "/no/such"}, "", 1, "cannot read /no/such"},
      {{"closeSessionSync"}, "", 1, "closeSessionSync failed: result=error"},
      {{"nonsense"}, "", 1, "the library does not know nonsense"},
      {{"--timeout", "1"},
       "send closeSessionAsync\nwait CloseSessionResult result=success\nsay never",
       1,
       "input:2: timed out waiting for CloseSessionResult result=success; the last to come was CloseSessionResult: "
       "result=error"},
      {{}, "send closeQuillet\n\nexpect result=error", 1, "input:3: expected result=error, got result=success"},
      {{}, "job anything", 1, "${SessionKey} has no value"},
      {{}, "shout hello", 1, "there is no step \"shout\""},
  };
  for (const auto& [arguments, input, status, text] : kCases) {
    const os::Output output = runHost(arguments, input);
    EXPECT_EQ(output.exitStatus, status) << text;
    EXPECT_THAT(output.text, HasSubstr(text));
  }
}

TEST(HostTool, StartsWhatTheHelperAppletIsAskedFor) {
  const auto request = [](const std::string& program) {
    return hosting::Message{{"<message><action><actionArgs>" + test::element("execPath", program) +
                             "<cmdArgs><cmdArg>a b</cmdArg><cmdArg>c</cmdArg></cmdArgs>"
                             "<waitForFinish>True</waitForFinish></actionArgs></action></message>"},
                            "ElevatedTaskRequest"};
  };
  hosting::HelperApplet helper;
  const std::string script = test::writeScript(test::scratchPath("program"), R"(printf '%s|' "$@" > "$0.ran")");
  EXPECT_FALSE(test::Document{helper.answer(request(script))}.isError());
  EXPECT_EQ(test::readFile(script + ".ran"), "a b|c|");
  EXPECT_TRUE(test::Document{helper.answer(request("/no/such"))}.isError());
}

}  // namespace
}  // namespace miravel
