// The text operations behind path templates, launch descriptions and lists of codes. Case means ASCII case.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "miravel/lorn.h"

namespace miravel::payloaddb {

// Stands for a payload's install folder in a path template.
inline constexpr std::string_view kInstallDirMarker = "[INSTALLDIR]";

// Takes the components that both paths end with off both, until `a` is `stop`. Equal paths both become "/". Always
// true.
bool EliminateMatchingPathComponentsFromEnd(std::string& a, std::string& b, std::string_view stop);

// What lies between the first `start` and the next `end`; empty when one of them is missing.
std::string ExtractStringBetween(std::string_view text, std::string_view start, std::string_view end);

// What was put in is not searched again.
void ReplaceAllNoCase(std::string& text, std::string_view what, std::string_view by);

std::string ToLowerCopy(std::string_view text);

// Adds each entry of the list in normalization form C.
void insertNormalized(lornList list, std::set<std::string>& out);

}  // namespace miravel::payloaddb
