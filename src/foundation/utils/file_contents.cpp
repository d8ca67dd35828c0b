// FileUtils: reading and writing whole files.
#include <climits>
#include <string_view>
#include <utility>

#include "foundation/utils/file_utils.h"
#include "os/files.h"
#include "os/text.h"

namespace miravel::FNXUtils {

bool FileUtils::CreateFileWithContentAtPath(const std::string& path, const std::string& content, fnx::AbstractLogger*) {
  return !path.empty() && os::writeFileAtomically(path, content);
}

bool FileUtils::LoadContentOfFileAtPath(const std::string& path, std::string& out, fnx::AbstractLogger*) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  auto bytes = os::readFile(path);
  if (!bytes) return false;
  if (bytes->starts_with(kUtf8Mark)) bytes->erase(0, kUtf8Mark.size());
  auto text = os::isValidUtf8(*bytes) ? std::move(*bytes) : os::fromUtf16(*bytes);
  if (text) out = std::move(*text);
  return text.has_value();
}

bool FileUtils::LoadContentOfFileAtPath(const std::string& path, std::vector<char>& out, fnx::AbstractLogger*) {
  return LoadContentOfFileAtPath(path, ULONG_MAX, out);
}

bool FileUtils::LoadContentOfFileAtPath(const std::string& path, unsigned long maxBytes, std::vector<char>& out,
                                        fnx::AbstractLogger*) {
  out.clear();
  const auto bytes = os::readFile(path, maxBytes);
  if (bytes) out.assign(bytes->begin(), bytes->end());
  return static_cast<bool>(bytes);
}

bool FileUtils::SetMode(const std::string& path, int mode) {
  constexpr mode_t kPermissionBits = 07777;
  const auto target = os::realPath(path);
  return target && os::setMode(*target, mode & kPermissionBits);
}

bool FileUtils::FlushFileBuffers(const std::string&) { return true; }

}  // namespace miravel::FNXUtils
