// The base of a plug-in's message manager: it knows who the applet is, dispatches the host's messages by name and
// addresses messages to the host's other parts. `initialize` comes first and alone; after it any thread may dispatch
// and send.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "messaging/class_function_mapper.h"
#include "messaging/external_gateway.h"
#include "messaging/message_object.h"
#include "messaging/process_message_output.h"
#include "miravel/host.h"

namespace miravel {

class ProcessMessageManager {
 public:
  virtual ~ProcessMessageManager() = default;

  // Registers the host and reads the applet's identity from the load data.
  virtual int initialize(const char* loadDataXml, InitializationStructure* init);
  // Deletes every registered instance.
  virtual int finalize(const char* xml);

  // False, with `output` untouched, when no handler has that name.
  virtual bool processMessage(const std::string& message, const std::string& xmlData, ProcessMessageOutput& output,
                              const MessageObject& messageObject);

  virtual ExternalGatewayBase* getExternalGateway() { return &gateway_; }

  // Every sender waits for the host's callback and answers its reply: "Async" is only a flag in the message. Empty
  // source fields are filled with the applet's identity.
  virtual std::string sendMessage(MessageObject& message);
  virtual std::string sendSyncMessageToCore(const std::string& message, const std::string& xmlData);
  virtual std::string sendAsyncMessageToCore(const std::string& message, const std::string& xmlData);
  virtual std::string sendSyncMessageToContainer(const std::string& message, const std::string& xmlData);
  virtual std::string sendAsyncMessageToContainer(const std::string& message, const std::string& xmlData);
  virtual std::string sendSyncMessageToApplet(const std::string& targetID, const std::string& targetVersion,
                                              const std::string& message, const std::string& xmlData);
  virtual std::string sendAsyncMessageToApplet(const std::string& targetID, const std::string& targetVersion,
                                               const std::string& message, const std::string& xmlData);
  // The host's core is asked who the parent is until it names one.
  virtual std::string sendMessageToParent(const MessageObject& message);
  virtual std::string sendMessageToParent(const std::string& message, const std::string& xmlData, bool isAsync);

  // A plug-in that runs one manager per applet instance overrides this.
  virtual std::unique_ptr<ProcessMessageManager> createNewInstance() { return nullptr; }

  // The registry of those managers, which owns them. An empty id is replaced by a new one.
  static ProcessMessageManager* getInstance(const std::string& id, bool create);
  static bool removeInstance(const std::string& id);
  static bool removeInstance(ProcessMessageManager* manager);

  // The resources of the applet's UI bundle when there is one, else its plain resource folder.
  std::string getResourceDir() const;

 protected:
  using TextHandlers = FNXUtils::ClassFunctionMapper<ProcessMessageOutput, const std::string&, ProcessMessageManager>;
  using MessageHandlers =
      FNXUtils::ClassFunctionMapper<ProcessMessageOutput, const MessageObject&, ProcessMessageManager>;

  struct Identity {
    std::string appletID;
    std::string appletVersion;
    std::string appletInstanceID;
    std::string appletDIR;
    bool isHighDPI = false;
  };

  const Identity& identity() const { return identity_; }

  // Shared by all managers, and never destroyed: a host's thread may still dispatch while the process exits.
  static TextHandlers::Table& mFunctionMapper;
  static MessageHandlers::Table& mFunctionMessageObjectMapper;

 private:
  struct Address {
    std::string id;
    std::string version;
  };

  struct Instances {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ProcessMessageManager>> byId;  // Guarded by mutex.
  };

  static Instances& mInstances;

  std::string sendTo(const char* targetType, const Address& target, const std::string& message,
                     const std::string& xmlData, bool isAsync);
  Address parentApplet();

  Identity identity_;
  ExternalGatewayBase gateway_;
  std::mutex parentMutex_;
  Address parent_;  // Guarded by parentMutex_.
};

// The process's own manager. The plug-in defines this.
ProcessMessageManager* GetMessageManager();

}  // namespace miravel
