// StringUtils: encodings of text, numbers, pointers and C texts.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "foundation/logging/log_hook.h"
#include "foundation/utils/string_utils.h"
#include "os/text.h"

namespace miravel::StringUtils {
namespace {

using FNXUtils::logRecord;

constexpr const char* kCategory = "StringUtils";

bool hasHexPrefix(const std::string& text) { return text.starts_with("0x") || text.starts_with("0X"); }

}  // namespace

bool NativeToUTF8(const char* text, std::string& out, fnx::AbstractLogger*) {
  out = text ? text : "";
  return true;
}

bool NativeToUTF8(const std::string& text, std::string& out, fnx::AbstractLogger*) {
  out = text;
  return true;
}

std::string NativeToUTF8(const std::string& text, fnx::AbstractLogger*) { return text; }

bool UTF8ToNative(const char* text, std::string& out, fnx::AbstractLogger*) { return NativeToUTF8(text, out); }

bool UTF8ToNative(const std::string& text, std::string& out, fnx::AbstractLogger*) { return NativeToUTF8(text, out); }

std::string UTF8ToNative(const std::string& text, fnx::AbstractLogger*) { return text; }

bool UTF8ToNFCNative(const char* text, std::string& out, fnx::AbstractLogger*) {
  out = os::toNfc(text ? text : "");
  return true;
}

bool UTF8ToNFCNative(const std::string& text, std::string& out, fnx::AbstractLogger*) {
  out = os::toNfc(text);
  return true;
}

bool IsMultiByte(const std::wstring& text) {
  return std::ranges::any_of(text, [](wchar_t character) { return static_cast<uint32_t>(character) > UCHAR_MAX; });
}

bool IntToNativeString(int value, std::string& out, fnx::AbstractLogger*) { return LongToNativeString(value, out); }

std::string IntToNativeString(int value) { return std::to_string(value); }

std::string IntToUTF8(int value) { return std::to_string(value); }

bool LongToNativeString(long long value, std::string& out) {
  out = std::to_string(value);
  return true;
}

std::string LongToUTF8(long value) { return std::to_string(value); }

bool DoubleToNativeString(double value, std::string& out) {
  constexpr int kDecimals = 6;
  std::array<char, std::numeric_limits<double>::max_exponent10 + sizeof("-0.") + kDecimals> text{};
  out.assign(text.data(), std::to_chars(text.begin(), text.end(), value, std::chars_format::fixed, kDecimals).ptr);
  return true;
}

bool PtrToNativeStr(const void* pointer, std::string& out, fnx::AbstractLogger*) {
  // "%p" would write a null pointer as "(nil)".
  out = StdStringFromStringWithFormat("0x%jx", uintmax_t{reinterpret_cast<uintptr_t>(pointer)});
  return true;
}

int NativeStringToInt(const std::string& text, fnx::AbstractLogger*) {
  return static_cast<int>(std::clamp<long long>(UTF8ToLong(text), INT_MIN, INT_MAX));
}

int UTF8ToInt(const std::string& text, fnx::AbstractLogger*) { return NativeStringToInt(text); }

long long UTF8ToLong(const std::string& text, fnx::AbstractLogger*) { return std::strtoll(text.c_str(), nullptr, 10); }

long long NativeStringToLong(const std::string& text, fnx::AbstractLogger*) {
  return std::strtoll(text.c_str(), nullptr, hasHexPrefix(text) ? 16 : 10);
}

void* NativeStrToPtr(const std::string& text, fnx::AbstractLogger*) {
  const uintptr_t address = std::strtoull(text.c_str(), nullptr, hasHexPrefix(text) ? 16 : 10);
  return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr): that is the job.
}

std::string StdStringFromStringWithFormat(const char* format, ...) {
  constexpr size_t kLongestText = 4095;
  va_list arguments;
  va_start(arguments, format);
  std::string text = FNXUtils::formatText(format, arguments);
  va_end(arguments);
  text.resize(std::min(text.size(), kLongestText));
  return text;
}

bool StringCopy(char* destination, int destinationSize, const char* source, int sourceLength,
                fnx::AbstractLogger* logger) {
  if (!destination || !source) {
    logRecord(logger, fnx::WARN, kCategory, "srcPtr or dstPtr is NULL");
    return false;
  }
  if (destinationSize <= 0 || sourceLength == 0) {
    logRecord(logger, fnx::WARN, kCategory, "destination or source length is zero");
    return false;
  }
  const size_t length = ::strnlen(source, destinationSize - 1);
  const bool fits = source[length] == '\0';
  std::memmove(destination, source, length);
  destination[length] = '\0';
  if (!fits)
    logRecord(logger, fnx::WARN, kCategory, "Failed to Copy SrcStr to DestStr, error: destination buffer is small");
  return fits;
}

std::string GetLastErrorString(int errorNumber) {
  if (errorNumber == -1) errorNumber = errno;
  return "Error " + IntToNativeString(errorNumber) + " " + std::generic_category().message(errorNumber);
}

}  // namespace miravel::StringUtils
