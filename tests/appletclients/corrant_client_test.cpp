#include "appletclients/corrant_client.h"

#include <gmock/gmock.h>

#include "messaging/process_message_manager.h"
#include "support/recording_host.h"
#include "support/test_host.h"

namespace miravel {
namespace {

using FNXUtils::ProcessUtils::ProcessInfo;
using test::Document;
using testing::ElementsAre;

class Corrant : public testing::Test {
 protected:
  void SetUp() override { manager.initialize("<load/>", &host.init); }

  // The last request's word, then the leaves of its payload.
  std::vector<std::string> request() const {
    std::vector<std::string> words = payload().leaves();
    words.insert(words.begin(), host.sent.back().message);
    return words;
  }
  Document payload() const { return {host.sent.back().xmlData}; }

  test::RecordingHost host;
  ProcessMessageManager manager;
  CorrantClient client{&manager};
};

TEST_F(Corrant, AsksForAnElevatedProcess) {
  host.reply = "whatever";
  EXPECT_EQ(client.CreateElevatedProcess("/bin/x", {"<a>", "", "b c"}, true), "whatever");
  EXPECT_THAT(request(), ElementsAre("ElevatedTaskRequest", "actionType=createProcess", "execPath=/bin/x", "cmdArg=<a>",
                                     "cmdArg=", "cmdArg=b c", "waitForFinish=True"));
  const MessageObject& sent = host.sent.back();
  EXPECT_EQ(sent.targetType + "/" + sent.targetID + "/" + sent.targetVersion, "Applet/Corrant_CoreExt/1.0");
  EXPECT_FALSE(sent.isAsync);

  client.CreateElevatedProcess("/bin/x", {}, false);
  EXPECT_THAT(payload().texts("/message/action/actionArgs/*"), ElementsAre("/bin/x", "", "False"));
}

TEST_F(Corrant, WordsItsOtherRequests) {
  client.launchNimbrelCloudHelper();
  EXPECT_THAT(request(), ElementsAre("LaunchNimbrelCloudHelper"));
  client.isNimbrelCloudHelperRunning();
  EXPECT_THAT(request(), ElementsAre("IsNimbrelCloudHelperRunning"));
  EXPECT_TRUE(client.quitSignalToProcess("n", ""));
  EXPECT_THAT(request(), ElementsAre("QuitSignalToProcessRequest", "actionType=quitAllProcessInstances", "name=n"));
  EXPECT_TRUE(client.forceKillSignalToProcess("n", "/p"));
  EXPECT_THAT(request(), ElementsAre("ForceKillSignalToProcessRequest", "actionType=killAllProcessInstances", "name=n",
                                     "path=/p"));
  EXPECT_THAT(payload().texts("/message/procesInfo/*"), ElementsAre("n", "/p"));
}

TEST_F(Corrant, CountsOnlyWhatASuccessReports) {
  const auto count = [&](const std::string& result, const std::string& number) {
    host.reply =
        "<output>" + test::element("result", result) + test::element("processRunningCount", number) + "</output>";
    return client.getProcessInstancesCount("n", "");
  };
  EXPECT_EQ(count("Success", "3"), 3);
  EXPECT_EQ(count("error", "3"), 0);
  EXPECT_EQ(count("success", "many"), 0);
  EXPECT_THAT(request(),
              ElementsAre("GetProcessInstancesCountRequest", "actionType=getProcessInstancesCount", "name=n"));
}

TEST_F(Corrant, AppendsTheListedProcessesOrSaysWhyNot) {
  std::vector<ProcessInfo> processes = {{.processID = 1}};
  std::string reply;
  const std::pair<const char*, int> kCases[] = {
      {"<output><result>error</result><errorType>adminprivilegefailed</errorType></output>", 2},
      {"<output><result>error</result><errorType>ORVCORRUPT</errorType></output>", 4},
      {"<output><result>error</result></output>", 1},
      {"not xml", 1},
      {"<output><result>SUCCESS</result><runningProcesses><runningProcess><processID>7</processID><executableName>e"
       "</executableName><friendlyName>f</friendlyName><processPath>p</processPath></runningProcess><runningProcess/>"
       "</runningProcesses></output>",
       0},
  };
  for (const auto& [text, expected] : kCases) {
    host.reply = text;
    EXPECT_EQ(client.getRunningProcesses(processes, reply), expected) << text;
    EXPECT_EQ(reply, text);
  }
  EXPECT_THAT(processes, ElementsAre(ProcessInfo{.processID = 1}, ProcessInfo{7, "e", "f", "p"}, ProcessInfo{}));
  EXPECT_THAT(request(), ElementsAre("GetRunningProcessesRequest", "actionType=getRunningProcesses"));
}

}  // namespace
}  // namespace miravel
