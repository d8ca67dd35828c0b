// Conversions between C texts, strings and numbers. The native encoding is UTF-8, so the native conversions are copies.
// Any thread may call them. A null text is false, and a failure leaves `out` unchanged.
#pragma once

#include <string>
#include <vector>

namespace miravel {

bool utilGetStringFromNativeString(const char* text, std::string& out);
bool utilGetNativeStringFromArray(const char* text, std::string& out);
bool utilGetNativeStringFromString(const std::string& in, std::string& out);
// Unicode normalization form C. Text that is not UTF-8 is copied unchanged.
bool utilGetNFCNativeStringFromArray(const char* text, std::string& out);
bool utilGetNativeStringFromInt(int number, std::string& out);
bool utilGetNativeStringFromLong(long number, std::string& out);

// The number that the text begins with, else 0.
int utilGetIntFromString(const std::string& text);
long long utilGetLongLongFromString(const std::string& text);

int utilStringCompareCaseInsensitive(const char* left, const char* right);
// Copies as much as fits, always with a terminator, and tells whether that was all. Only `destSize` bounds the copy.
bool utilStrCpy(char* dest, int destSize, const char* src, int srcLength);
// The last component; "." for an empty path.
bool utilGetFilePathBaseName(const std::string& path, std::string& out);
// For texts that were made with new[].
void freeMemoryOfCharVector(const std::vector<char*>& texts);

// A random UUID: 36 characters, upper case.
bool utilGetUUIDString(std::string& out);

}  // namespace miravel
