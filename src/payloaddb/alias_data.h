// Alias records as the payload database stores them: in Base64. Any thread may call these.
#pragma once

#include <string>

namespace miravel::payloaddb {

bool pdbiGetAliasDataForFile(const std::string& path, std::string& text);
// Where the item is now. False when it is gone, or when the text is not one of our records.
bool pdbiGetAliasDataStringToPath(const std::string& text, std::string& path);

}  // namespace miravel::payloaddb
