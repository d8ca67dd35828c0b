/* The boundary between Miravel and the program that loads it.
 *
 * A host calls `initialize` once, sends "startApplet", any other commands and "closeApplet" through `processMessage`,
 * and ends with `finalize`. Commands may come from several threads at once. The library reports long-running work, and
 * asks for the host's services, through the send callback, on whichever thread has something to say; the host may call
 * `processMessage` from inside that callback. All texts are UTF-8. */
#ifndef MIRAVEL_HOST_H
#define MIRAVEL_HOST_H

#include <stdbool.h>
#include <stdint.h>

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

#define MIRAVEL_MESSAGE_VERSION 2

/* One message, in either direction. Its texts belong to the sender and are valid only during the call that carries it.
 * None but requestID may be null. */
typedef struct MessageStruct {
  uint32_t version;
  const char* targetType; /* "Core", "Container", "Applet"... */
  const char* targetID;
  const char* targetVersion;
  const char* targetInstanceID;
  const char* sourceID;
  const char* sourceVersion;
  const char* sourceInstanceID;
  const char* message; /* The name of the command or notification. */
  const char* xmlData; /* Its arguments or content. */
  uint8_t isAsync;
  uint8_t enableLog;
  uint8_t mainThread;
  /* Version 1 records end here: the fields below are read from version 2 on. */
  const char* requestID;
  uint8_t isMsgExternal;
} MessageStruct;

/* The release rule, in either direction: the caller presets a slot to null and passes its address. When the slot holds
 * a function after the call, the caller copies the reply and then calls that function with it, once. */
typedef bool (*MiravelReleaseFunction)(const void* text);

/* Answers a reply text, or null for none. */
typedef const char* (*MiravelSendCallback)(const MessageStruct* message, MiravelReleaseFunction* release);

/* `level` runs from 10 (trace) to 60 (fatal); `format` and what follows it are those of printf. */
typedef void (*MiravelLogCallback)(int level, const char* module, const char* category, const char* text1,
                                   const char* text2, const char* format, ...);

typedef struct InitializationStructure {
  void* reserved;
  MiravelSendCallback sendCallback; /* Either callback may be null. */
  MiravelLogCallback logCallback;
  void* hostWords[2]; /* Kept, never read. */
} InitializationStructure;

/* `loadDataXml` names the applet in appletID, appletVersion, appletInstanceID and appletDIR below an element
 * CommandLineArguments. Answers 1 when it is not XML, else 0; with a null argument it does nothing and answers 0. */
MIRAVEL_API int initialize(const char* loadDataXml, InitializationStructure* init);

/* Runs one command on the calling thread and answers its reply, never null: "" for an unknown command, and
 * "InvalidArguments", with the slot untouched, for a null text, record or slot. */
MIRAVEL_API const char* processMessage(const MessageStruct* message, MiravelReleaseFunction* release);

/* Only logs: shutting down is the work of "closeApplet". Answers 0. */
MIRAVEL_API int finalize(const char* xml);

/* The host's log callback; null until `initialize`. */
MIRAVEL_API extern MiravelLogCallback kLogMessageFnPtr;
/* The module that the library names in its calls of that callback. */
MIRAVEL_API extern const char* const kModuleName;

MIRAVEL_END_DECLS

#endif
