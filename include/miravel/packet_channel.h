/* The packet channel: records of a fixed size, exchanged with another process through a pair of named pipes in /tmp.
 * A process has one channel. Its functions may be called from any thread, also at the same time. */
#ifndef MIRAVEL_PACKET_CHANNEL_H
#define MIRAVEL_PACKET_CHANNEL_H

#include <assert.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

/* The role in which a process opens the channel. A client waits, when it opens and when it receives; its peer never. */
typedef int32_t CALLER_ID;
enum { CALLER_DEPLOY_CLIENT = 0, CALLER_DEPLOYER = 2, CALLER_UPDATER_CLIENT = 3, CALLER_UPDATER = 4 };

/* The channel itself knows only PACKET_INVALID. The others are the conversation with the deployment engine. */
typedef uint32_t PACKET_ID;
enum {
  PACKET_INVALID = 0,
  /* To the engine */
  PACKET_ACK = 1,
  PACKET_INSTALL = 3,
  PACKET_PAUSE = 6,
  PACKET_RESUME = 7,
  PACKET_ABORT = 8,
  /* From the engine */
  PACKET_STATUS = 9,
  PACKET_ERROR = 10,
  PACKET_DONE = 13,
  PACKET_ERROR_CODES = 18
};

/* The `subKind` of a PACKET_STATUS. */
enum { PACKET_STATUS_PROGRESS = 6, PACKET_STATUS_ERROR = 7 };

/* Travels as it lies in memory. */
typedef struct Packet {
  PACKET_ID id;
  uint16_t aux16; /* The engine's exit code, as a signed number. */
  uint32_t aux32;
  uint32_t subKind;
  uint64_t aux64;
  double progress;
  char text[4096]; /* Not terminated when it fills the field. */
} Packet;

static_assert(sizeof(Packet) == 4128 && offsetof(Packet, aux32) == 8 && offsetof(Packet, text) == 32,
              "Other programs rely on this layout");

/* Creates the role's pipes when they are missing, and opens them. */
MIRAVEL_API bool IPC_Initialize_Channel(CALLER_ID role);

/* Never waits. Answers sizeof(Packet) when the whole record is in the pipe, and -1 when none of it is. */
MIRAVEL_API long IPC_Send_Data(Packet packet);

/* Answers the record's id. When there is no record, `packet` is all zero. */
MIRAVEL_API PACKET_ID IPC_Recv_Data(Packet* packet);

/* Closes the channel, which also ends an open or a receive that is waiting. The pipes stay in /tmp. */
MIRAVEL_API void IPC_Terminate_Channel(void);

MIRAVEL_END_DECLS

#endif
