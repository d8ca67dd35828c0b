// Brings the download engine up and down. Called when the applet starts and closes; a download that is still running
// then is not disturbed.
#pragma once

#include <memory>

#include "download/records.h"

namespace miravel {

// The proof that the engine was initialised.
struct DLELibRef {};

// DLE_ALREADY_DONE when `library` is set already.
dle_status initDLELibrary(std::unique_ptr<DLELibRef>& library);
// DLE_INVALID_PARAM when `library` is null.
dle_status deinitDLELibrary(std::unique_ptr<DLELibRef>& library);

}  // namespace miravel
