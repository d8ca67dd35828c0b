// The library as a host sees it: opened with dlopen and spoken to through miravel/host.h alone. Its callbacks carry no
// context, so a process has one Plugin at a time. Any thread may send.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "miravel/host.h"

namespace miravel::hosting {

// The names under which this host addresses the applet, and its own.
inline constexpr const char* kAppletID = "Miravel";
inline constexpr const char* kAppletVersion = "1.0";
inline constexpr const char* kAppletInstanceID = "applet-1";
inline constexpr const char* kHostID = "MiravelHost";
inline constexpr const char* kHostVersion = "2.0";
inline constexpr const char* kHostInstanceID = "host-1";

// A reply, or the content of a message. Paths are XPath.
struct Document {
  // Of the first match; `text` gives "" when there is none.
  std::optional<std::string> find(const std::string& path) const;
  std::string text(const std::string& path) const { return find(path).value_or(""); }
  std::vector<std::string> texts(const std::string& path) const;
  // The elements that hold no others, in order, as "name=text".
  std::vector<std::string> leaves() const;
  // An `output` whose result is not "success", the empty reply of an unknown command, or a text that is not XML.
  bool isError() const;

  std::string xml;
};

// What the library sent.
struct Message : Document {
  std::string name;
  std::string targetType;
  std::string targetID;
  std::string targetVersion;
  std::string targetInstanceID;
  std::string sourceID;
  std::string sourceVersion;
  std::string sourceInstanceID;
  std::string requestID;
  bool isAsync = false;
};

std::string escaped(std::string text);
// "<name>text</name>", with the text escaped.
std::string element(const std::string& name, const std::string& text);

// The exports of a library, which stays loaded.
struct EntryPoints {
  // Throws when the library does not load or lacks one of them.
  explicit EntryPoints(const std::string& libraryPath);

  void* symbol(const char* name) const;

  void* handle;
  decltype(&::initialize) initialize;
  decltype(&::processMessage) processMessage;
  decltype(&::finalize) finalize;
};

// A command from this host to the applet. It points into its arguments.
MessageStruct commandRecord(const std::string& name, const std::string& xml);

class Plugin {
 public:
  // Both run on the library's threads. The first answers the reply; "" for none.
  using Receiver = std::function<std::string(const Message&)>;
  using LogReceiver = std::function<void(int level, const std::string& text)>;

  // Loads and initialises the library. Throws when it cannot.
  Plugin(const std::string& libraryPath, Receiver receiver, LogReceiver logReceiver);
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  // Closes the applet, which ends the threads of the library, and finalises.
  ~Plugin();

  Document send(const std::string& name, const std::string& xml);

 private:
  static const char* receive(const MessageStruct* record, MiravelReleaseFunction* release);
  static void log(int level, const char* module, const char* category, const char*, const char*, const char* format,
                  ...) __attribute__((format(printf, 6, 7)));

  EntryPoints library_;
  Receiver receiver_;
  LogReceiver logReceiver_;
};

}  // namespace miravel::hosting
