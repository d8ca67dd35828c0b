// The three functions that a host calls. No exception gets past them.
#include "host/miravel_manager.h"
#include "messaging/host_log.h"
#include "messaging/reply.h"
#include "miravel/host.h"

using namespace miravel;

namespace {

constexpr int kFailed = 1;

}  // namespace

int initialize(const char* loadDataXml, InitializationStructure* init) try {
  if (!loadDataXml || !init) return 0;
  kLogMessageFnPtr = init->logCallback;
  logToHost(fnx::INFO, "", "Initialize called: %s", loadDataXml);
  return GetMessageManager()->initialize(loadDataXml, init);
} catch (...) {
  return kFailed;
}

const char* processMessage(const MessageStruct* message, MiravelReleaseFunction* release) try {
  if (!release || !MessageObject::IsValidMessageStruct(message)) return "InvalidArguments";
  const MessageObject command(*message);
  ProcessMessageManager* manager = ProcessMessageManager::getInstance(command.targetInstanceID, false);
  if (!manager) manager = GetMessageManager();

  ProcessMessageOutput output;
  manager->processMessage(command.message, command.xmlData, output, command);
  return output.GetOutput(release);
} catch (...) {
  return reply::fatalError().GetOutput(release);
}

int finalize(const char* xml) try {
  if (!xml) return 0;
  logToHost(fnx::INFO, "", "Finalize called: %s", xml);
  return GetMessageManager()->finalize(xml);
} catch (...) {
  return kFailed;
}
