// The utility kit's text functions. Every text is UTF-8, which is the native encoding too. A function that fails leaves
// its outputs alone unless it says otherwise. None keeps state or depends on the process's locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace miravel::fnx {
class AbstractLogger;
}

namespace miravel::StringUtils {

// Encodings. A null text counts as empty.

bool NativeToUTF8(const char* text, std::string& out, fnx::AbstractLogger* logger = nullptr);
bool NativeToUTF8(const std::string& text, std::string& out, fnx::AbstractLogger* logger = nullptr);
std::string NativeToUTF8(const std::string& text, fnx::AbstractLogger* logger = nullptr);
bool UTF8ToNative(const char* text, std::string& out, fnx::AbstractLogger* logger = nullptr);
bool UTF8ToNative(const std::string& text, std::string& out, fnx::AbstractLogger* logger = nullptr);
std::string UTF8ToNative(const std::string& text, fnx::AbstractLogger* logger = nullptr);
bool UTF8ToNFCNative(const char* text, std::string& out, fnx::AbstractLogger* logger = nullptr);
bool UTF8ToNFCNative(const std::string& text, std::string& out, fnx::AbstractLogger* logger = nullptr);
// Whether any character lies beyond Latin-1.
bool IsMultiByte(const std::wstring& text);

// Numbers and pointers. The readers take the number at the start of the text, give 0 when there is none, and the
// nearest value when it does not fit.

bool IntToNativeString(int value, std::string& out, fnx::AbstractLogger* logger = nullptr);
std::string IntToNativeString(int value);
std::string IntToUTF8(int value);
bool LongToNativeString(long long value, std::string& out);
std::string LongToUTF8(long value);
// Six digits after the point.
bool DoubleToNativeString(double value, std::string& out);
bool PtrToNativeStr(const void* pointer, std::string& out, fnx::AbstractLogger* logger = nullptr);
int NativeStringToInt(const std::string& text, fnx::AbstractLogger* logger = nullptr);
int UTF8ToInt(const std::string& text, fnx::AbstractLogger* logger = nullptr);
long long UTF8ToLong(const std::string& text, fnx::AbstractLogger* logger = nullptr);
// These two also read hexadecimal after "0x".
long long NativeStringToLong(const std::string& text, fnx::AbstractLogger* logger = nullptr);
void* NativeStrToPtr(const std::string& text, fnx::AbstractLogger* logger = nullptr);

// GUIDs, Base64, URLs and gzip.

bool GUIDString(std::string& out);
// Rewrites it as 22 URL-safe characters.
bool GUIDToBase64(std::string& guid, fnx::AbstractLogger* logger = nullptr);
// Appends to `out`.
bool EncodeDataInBase64(const char* data, int length, std::string& out, fnx::AbstractLogger* logger = nullptr);
// Both read `text` up to its NUL; `length` only has to be other than 0. The caller frees `*buffer` with delete[].
bool DecodeBase64Data(const char* text, int length, std::string& out, fnx::AbstractLogger* logger = nullptr);
bool DecodeBase64Data(const char* text, int length, unsigned char** buffer, int& decodedLength,
                      fnx::AbstractLogger* logger = nullptr);
// Escapes "%" too, so that decoding gives the text back.
bool GetURLEncodedString(std::string& text);
bool GetURLDecodedString(std::string& text);
// Decodes the first gzip member. `out` is empty after a failure.
bool GunzipString(const std::string& compressed, std::string& out);

// Searching, cutting and joining. An empty search text or separator is found nowhere.

// Inserted text is not searched again.
template <typename Char>
std::basic_string<Char> StringFindAndReplace(const std::basic_string<Char>& text, const std::basic_string<Char>& from,
                                             const std::basic_string<Char>& to) {
  if (from.empty()) return text;
  std::basic_string<Char> result;
  size_t start = 0;
  for (size_t found = text.find(from); found != text.npos; found = text.find(from, start)) {
    result.append(text, start, found - start).append(to);
    start = found + from.size();
  }
  result.append(text, start);
  return result;
}
void Replace(std::string& text, const std::string& from, const std::string& to);
// Replaces the content of `out` and keeps empty pieces; an empty text has none. Gives their number.
int SplitStrings(std::vector<std::string>& out, const std::string& text, const std::string& separator);
// Adds to `out` and gives the number added. Each cut is made at the first separator of the list that the rest holds,
// even when a later one stands before it.
int SplitStrings(std::vector<std::string>& out, const std::string& text, const std::vector<std::string>& separators);
std::string CombineStrings(const std::vector<std::string>& items, const std::string& separator);
std::string Trim(const std::string& text, const std::string& characters);
// Only the ASCII letters change.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
// Builds a list such as 'a','it''s'.
std::string& AppendQuotedString(std::string& list, const std::string& item);

// Perl syntax. An invalid pattern matches nothing, and makes the replacement's result empty.
bool MatchRegularExpression(const std::string& pattern, const std::string& text, bool caseSensitive);
std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& replacement, bool caseSensitive);

// Dotted versions.

struct PackageVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
  int32_t build = 0;

  bool operator==(const PackageVersion&) const = default;
};

// Sets only the parts that the text gives.
bool GetPackageVersionFromPackageVersionString(const std::string& text, PackageVersion& version);
// -1, 0 or 1.
int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b);

// C texts.

// Cut at 4095 bytes.
std::string StdStringFromStringWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies what fits, terminated, and tells whether that was all. `sourceLength` only has to be other than 0.
bool StringCopy(char* destination, int destinationSize, const char* source, int sourceLength,
                fnx::AbstractLogger* logger = nullptr);
// "Error 2 No such file or directory". -1 stands for the thread's errno.
std::string GetLastErrorString(int errorNumber);

}  // namespace miravel::StringUtils
