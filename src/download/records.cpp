#include "download/records.h"

namespace miravel {

void initDefaultDLEPrefStruct(DLEPrefStruct* prefs) { *prefs = {}; }

void initErrorStruct(ErrorStruct* error) { *error = {.waitSeconds = error->waitSeconds}; }

}  // namespace miravel
