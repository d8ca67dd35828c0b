#include "plugin.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "foundation/logging/log_hook.h"
#include "foundation/utils/string_utils.h"
#include "foundation/xml/xml_parser.h"
#include "os/paths.h"

namespace miravel::hosting {
namespace {

using FNXUtils::XMLParser;

std::atomic<Plugin*> current = nullptr;

void* openLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
  return handle;
}

std::string loadData(const std::string& libraryPath) {
  return "<CommandLineArguments>" + element("appletID", kAppletID) + element("appletVersion", kAppletVersion) +
         element("appletInstanceID", kAppletInstanceID) + element("appletDIR", os::parentFolder(libraryPath)) +
         "</CommandLineArguments>";
}

bool freeReply(const void* text) {
  std::free(const_cast<void*>(text));
  return true;
}

}  // namespace

std::optional<std::string> Document::find(const std::string& path) const { return XMLParser(xml).text(path); }

std::vector<std::string> Document::texts(const std::string& path) const { return XMLParser(xml).texts(path); }

std::vector<std::string> Document::leaves() const {
  const XMLParser document(xml);
  std::vector<std::string> found;
  for (FNXUtils::XMLNode* node : document.nodes("//*[not(*)]")) {
    for (const auto& [name, text] : document.getMapOfNode(node)) found.emplace_back(name).append("=").append(text);
  }
  return found;
}

bool Document::isError() const {
  const XMLParser document(xml);
  return !document.isInitialized() || document.text("/output/result").value_or("success") != "success";
}

std::string escaped(std::string text) {
  StringUtils::Replace(text, "&", "&amp;");
  StringUtils::Replace(text, "<", "&lt;");
  StringUtils::Replace(text, ">", "&gt;");
  StringUtils::Replace(text, "\"", "&quot;");
  return text;
}

std::string element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + escaped(text) + "</" + name + ">";
}

EntryPoints::EntryPoints(const std::string& libraryPath)
    : handle(openLibrary(libraryPath)),
      initialize(reinterpret_cast<decltype(initialize)>(symbol("initialize"))),
      processMessage(reinterpret_cast<decltype(processMessage)>(symbol("processMessage"))),
      finalize(reinterpret_cast<decltype(finalize)>(symbol("finalize"))) {}

void* EntryPoints::symbol(const char* name) const {
  void* address = dlsym(handle, name);
  if (!address) throw std::runtime_error(std::string("cannot use the library: ") + dlerror());
  return address;
}

MessageStruct commandRecord(const std::string& name, const std::string& xml) {
  return {.version = MIRAVEL_MESSAGE_VERSION,
          .targetType = "Applet",
          .targetID = kAppletID,
          .targetVersion = kAppletVersion,
          .targetInstanceID = kAppletInstanceID,
          .sourceID = kHostID,
          .sourceVersion = kHostVersion,
          .sourceInstanceID = kHostInstanceID,
          .message = name.c_str(),
          .xmlData = xml.c_str(),
          .enableLog = true,
          .requestID = name.c_str()};
}

Plugin::Plugin(const std::string& libraryPath, Receiver receiver, LogReceiver logReceiver)
    : library_(libraryPath), receiver_(std::move(receiver)), logReceiver_(std::move(logReceiver)) {
  current = this;
  InitializationStructure init{.sendCallback = receive, .logCallback = log};
  if (library_.initialize(loadData(libraryPath).c_str(), &init) != 0) {
    current = nullptr;
    throw std::runtime_error("the library refused to initialise");
  }
}

Plugin::~Plugin() {
  send("closeApplet", "<vkmargs/>");
  library_.finalize("");
  current = nullptr;
}

Document Plugin::send(const std::string& name, const std::string& xml) {
  const MessageStruct record = commandRecord(name, xml);
  MiravelReleaseFunction release = nullptr;
  const char* text = library_.processMessage(&record, &release);
  Document reply{text};
  if (release) release(text);
  return reply;
}

const char* Plugin::receive(const MessageStruct* record, MiravelReleaseFunction* release) {
  Plugin* plugin = current;
  if (!plugin) return nullptr;
  const std::string reply = plugin->receiver_({{record->xmlData},
                                               record->message,
                                               record->targetType,
                                               record->targetID,
                                               record->targetVersion,
                                               record->targetInstanceID,
                                               record->sourceID,
                                               record->sourceVersion,
                                               record->sourceInstanceID,
                                               record->requestID,
                                               record->isAsync != 0});
  if (reply.empty()) return nullptr;
  *release = freeReply;
  return strdup(reply.c_str());
}

void Plugin::log(int level, const char*, const char*, const char*, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FNXUtils::formatText(format, args);
  va_end(args);
  if (Plugin* plugin = current) plugin->logReceiver_(level, text);
}

}  // namespace miravel::hosting
