// Fetches the two texts that the updater library allocates for its caller, and gives them back to it whether the call
// succeeded or not. Any thread may call these.
#pragma once

#include <string>

#include "sessions/update/error_classification.h"
#include "sessions/update/quillet_lib_interface.h"

namespace miravel {

bool QJGetAvailableUpdateStatus(const QuilletLibInterface::Use& library, std::string& xml, E_QJErrorCode& err,
                                ErrorInfoStruct& info);
// Fails when the library is not initialised.
bool QJGetUpdateInstallConflictInfo(E_QJErrorCode& err, std::string& text, ErrorInfoStruct& info);

}  // namespace miravel
