// The argument of the commands that ask about an install location.
#pragma once

#include <optional>
#include <string>

#include "foundation/logging/shared_log.h"
#include "messaging/arguments.h"

namespace miravel {

// None, and a log record that says why, when the text is not XML or the query selects nothing.
inline std::optional<std::string> installPathArgument(const std::string& xml, const char* query) {
  const Arguments args(xml);
  if (!args.isXml()) {
    sharedLog().error(kNativeCode, "could not create the xml from the arguments xml data");
    return std::nullopt;
  }
  auto path = args.text(query);
  if (!path) sharedLog().error(kNativeCode, "install path does not exits in args...");
  return path;
}

}  // namespace miravel
