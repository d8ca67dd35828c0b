#include "messaging/host_log.h"

MiravelLogCallback kLogMessageFnPtr = nullptr;
const char* const kModuleName = "Miravels";
