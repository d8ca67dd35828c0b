// Plays commands to the library and prints what comes back; `miravel-host --help` describes the language. Used by one
// thread. A step that fails throws, with a message for the user.
#pragma once

#include <chrono>
#include <deque>
#include <istream>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "helper_applet.h"
#include "inbox.h"
#include "plugin.h"

namespace miravel::hosting {

enum class Detail { Quiet, Normal, Verbose };

struct Settings {
  std::string library;
  Detail detail = Detail::Normal;
  std::chrono::seconds timeout{60};
  std::map<std::string, std::string> values;
};

// Cuts "name=value" at the first "=" that is not inside a path's brackets.
std::pair<std::string, std::string> splitAssignment(const std::string& word);

class Conversation {
 public:
  using Words = std::span<const std::string>;

  explicit Conversation(Settings settings);

  // `origin` names the input in messages.
  void play(std::istream& input, const std::string& origin);
  // A command's name and its arguments.
  void send(Words words);

 private:
  void step(const std::string& line);
  std::vector<std::string> wordsOf(const std::string& line) const;
  std::string expand(const std::string& text, bool intoXml) const;
  std::string valueOf(const std::string& name) const;

  void attempt(Words words);
  void job(Words words);
  void wait(Words words);
  void expect(Words words);
  void set(Words words);
  void say(Words words);

  void exchange(const std::string& label, const std::string& command, Words arguments);
  void requireSuccess(const std::string& label) const;
  std::string receive(const Message& message);
  void report(const std::string& label, const Document& document);
  void print(const std::string& line);

  Settings settings_;
  bool appletStarted_ = false;
  std::deque<Document> history_;  // The replies and the notifications that were waited for, newest first.
  std::mutex outputMutex_;
  Inbox inbox_;
  HelperApplet helper_;
  Plugin plugin_;  // Last, so that the library falls silent before the rest goes.
};

}  // namespace miravel::hosting
