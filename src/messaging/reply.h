// The shapes in which commands answer and notifications are written. Documents with nested elements are made with the
// builder of foundation/xml; a handler returns the text as it is.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "messaging/process_message_output.h"

namespace miravel {

inline ProcessMessageOutput newAppletString(const char* literal) { return ProcessMessageOutput(literal); }
inline ProcessMessageOutput newAppletString(const std::string& xml) { return xml; }

// The template with one child per field appended to its root. False, with `out` untouched, when it is not XML.
bool createOutputXml(std::string& out, const std::map<std::string, std::string>& fields,
                     const std::string& templateXml);

namespace reply {

inline constexpr const char* kSuccess = "<output><result>success</result></output>";
inline constexpr const char* kError = "<output><result>error</result></output>";
inline constexpr const char* kFatalError =
    "<output><result>error</result><errorType>GenericFatalError</errorType></output>";
inline constexpr const char* kBareSuccess = "<success/>";

inline ProcessMessageOutput success() { return newAppletString(kSuccess); }
inline ProcessMessageOutput error() { return newAppletString(kError); }
inline ProcessMessageOutput fatalError() { return newAppletString(kFatalError); }
inline ProcessMessageOutput bareSuccess() { return newAppletString(kBareSuccess); }

// Element names with their texts, in the order in which they are written.
using Fields = std::vector<std::pair<std::string, std::string>>;

// An `output` document: `result` and then the fields.
std::string successWith(const Fields& fields);
std::string errorWith(const Fields& fields);
// A `result` document: the answer to a query.
std::string answer(const Fields& fields);

// `xml` with the fields appended to its root; empty when it is not XML.
std::string extended(const std::string& xml, const Fields& fields);

inline const char* boolean(bool value) { return value ? "true" : "false"; }

}  // namespace reply
}  // namespace miravel
