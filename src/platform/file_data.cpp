#include "platform/file_data.h"

#include <iterator>

#include "foundation/logging/logger.h"
#include "foundation/utils/base64.h"
#include "foundation/utils/string_utils.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/text.h"
#include "platform/files.h"

namespace miravel {

bool utilCreateFileWithData(const void* data, int length, const std::string& path) {
  if (path.empty() || length < 0 || (data == nullptr && length > 0)) return false;
  const std::string_view bytes(static_cast<const char*>(data), static_cast<size_t>(length));
  return static_cast<bool>(os::writeFileAtomically(path, bytes));
}

bool utilFlushFileBuffers(const std::string& /*path*/) { return true; }

bool utilDecodeBase64Data(const char* text, int length, std::string& out) {
  return StringUtils::DecodeBase64Data(text, length, out, fnx::silentLogger());
}

bool utilDecodeBase64AndCreateFileWithData(const char* text, int length, const std::string& path) {
  std::string bytes;
  return !path.empty() && utilDecodeBase64Data(text, length, bytes) && os::writeFileAtomically(path, bytes);
}

bool utilCreateTempFileAtFolderWithBase64Data(const char* base64Text, int length, const std::string& folder,
                                              const char* fileName, std::string& outPath) {
  const std::string name = fileName != nullptr && *fileName != '\0' ? fileName : os::newUuid();
  const std::string path = folder + "/" + name;
  if (!os::isWithin(path, folder) || !utilCreateDirectoryPath(folder)) return false;
  if (!utilDecodeBase64AndCreateFileWithData(base64Text, length, path)) return false;
  outPath = path;
  return true;
}

bool utilEncodeDataInBase64(const char* data, int length, std::string& out) {
  return StringUtils::EncodeDataInBase64(data, length, out, fnx::silentLogger());
}

bool utilGetDataFromFileAndEncodeBase64(const std::string& path, std::string& out) {
  const auto text = os::readFile(path);
  if (!text || !os::isValidUtf8(*text)) return false;
  Base64Encode(text->begin(), text->end(), std::back_inserter(out));
  return true;
}

}  // namespace miravel
