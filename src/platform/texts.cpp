#include "platform/texts.h"

#include "foundation/logging/logger.h"
#include "foundation/utils/string_utils.h"
#include "os/paths.h"
#include "os/text.h"

namespace miravel {

bool utilGetStringFromNativeString(const char* text, std::string& out) {
  if (text == nullptr) return false;
  out = text;
  return true;
}

bool utilGetNativeStringFromArray(const char* text, std::string& out) {
  return utilGetStringFromNativeString(text, out);
}

bool utilGetNativeStringFromString(const std::string& in, std::string& out) {
  out = in;
  return true;
}

bool utilGetNFCNativeStringFromArray(const char* text, std::string& out) {
  return text != nullptr && StringUtils::UTF8ToNFCNative(text, out);
}

bool utilGetNativeStringFromInt(int number, std::string& out) { return utilGetNativeStringFromLong(number, out); }

bool utilGetNativeStringFromLong(long number, std::string& out) { return StringUtils::LongToNativeString(number, out); }

int utilGetIntFromString(const std::string& text) { return StringUtils::UTF8ToInt(text); }

long long utilGetLongLongFromString(const std::string& text) { return StringUtils::UTF8ToLong(text); }

int utilStringCompareCaseInsensitive(const char* left, const char* right) {
  return StringUtils::ToLower(left).compare(StringUtils::ToLower(right));
}

bool utilStrCpy(char* dest, int destSize, const char* src, int /*srcLength*/) {
  constexpr int kAnyLength = 1;
  return StringUtils::StringCopy(dest, destSize, src, kAnyLength, fnx::silentLogger());
}

bool utilGetFilePathBaseName(const std::string& path, std::string& out) {
  out = path.empty() ? "." : os::lastComponent(path);
  return true;
}

void freeMemoryOfCharVector(const std::vector<char*>& texts) {
  for (const char* text : texts) delete[] text;
}

bool utilGetUUIDString(std::string& out) {
  out = os::newUuid();
  return true;
}

}  // namespace miravel
