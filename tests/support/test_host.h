// The host of the system tests. It loads build/libmiravel.so and knows it only through the public header. There is one
// at a time; any thread may use it, also from inside its callbacks.
//
//   TestHost host;
//   const Session session = host.createSession();
//   ASSERT_FALSE(host.job(session, "prepareNewDownload", element("remoteUrl", url)).isError());
//   EXPECT_EQ(host.waitFor("DowloadPrepared").text("/output/result"), "success");
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "helper_applet.h"
#include "inbox.h"
#include "plugin.h"

namespace miravel::hosting {

inline void PrintTo(const Document& document, std::ostream* out) { *out << document.xml; }
inline void PrintTo(const Message& message, std::ostream* out) { *out << message.name << ' ' << message.xml; }

}  // namespace miravel::hosting

namespace miravel::test {

using hosting::Document;
using hosting::element;
using hosting::Message;

struct Session {
  std::string key;
  std::string tempPath;
};

class TestHost {
 public:
  enum class Applet { Started, NotStarted };

  explicit TestHost(Applet applet = Applet::Started);
  // Closes the applet, and kills what the helper applet started.
  ~TestHost() = default;

  // `arguments` are the elements inside "vkmargs"; sendRaw takes the whole text.
  Document send(const std::string& command, const std::string& arguments = "");
  Document sendRaw(const std::string& command, const std::string& xml) { return plugin_.send(command, xml); }

  // Throws when the library refuses.
  Session createSession(const std::string& sessionType = "InstallSession");
  Document job(const Session& session, const std::string& operation, const std::string& arguments = "");
  Document closeSession(const Session& session);

  // The first such message that no earlier wait has given, whether it has come already or is yet to come. Throws, with
  // all that did come, when it never does.
  Message waitFor(const std::string& name, const hosting::Inbox::Filter& matches = nullptr);
  Message waitFor(const std::string& name, const std::string& path, const std::string& value);

  // All messages so far, in order, requests to the helper applet included.
  std::vector<Message> received() const { return inbox_.all(); }
  std::vector<Message> received(const std::string& name) const;
  std::vector<std::string> receivedNames() const;
  // The calls of the log callback so far, as "<level> <text>".
  std::vector<std::string> logLines() const;

  // Runs inside the send callback, on the library's thread, for each notification once it is recorded.
  void onNotification(std::function<void(const Message&)> callback);
  // Replaces the helper applet. The default is realHelper, which starts the program of an "ElevatedTaskRequest".
  void answerHelperWith(hosting::Plugin::Receiver answer);
  std::string realHelper(const Message& request) { return helper_.answer(request); }

 private:
  struct TidyHelper : hosting::HelperApplet {
    ~TidyHelper() { killPrograms(); }
  };

  std::string receive(const Message& message);
  void log(int level, const std::string& text);

  hosting::Inbox inbox_;
  TidyHelper helper_;
  mutable std::mutex mutex_;  // Guards the next three.
  std::function<void(const Message&)> onNotification_;
  hosting::Plugin::Receiver answerHelper_;
  std::vector<std::string> logLines_;
  hosting::Plugin plugin_;  // Last, so that the library falls silent before the rest goes.
};

}  // namespace miravel::test
