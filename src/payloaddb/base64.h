// The database library's names for the Base64 codec, which it uses for licence texts and alias records.
#pragma once

#include "foundation/utils/base64.h"

namespace miravel::OXL {

using miravel::Base64Decode;
using miravel::Base64Encode;

}  // namespace miravel::OXL
