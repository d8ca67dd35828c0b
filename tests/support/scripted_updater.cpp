#include "support/scripted_updater.h"

#include <filesystem>
#include <sstream>

#include "os/files.h"
#include "support/sandbox.h"
#include "support/test_host.h"

namespace miravel::test {

std::string managerPath(const std::string& relative) {
  return rootPath("Applications/Utilities/Yarvo Application Manager/" + relative);
}

std::string installUpdater(std::string_view script) {
  writeFile(managerPath("ZUP/Quillet.script"), script);
  std::string library = makeFolder(managerPath("ZUP/Quillet.framework")) + "/Quillet";
  if (!os::exists(library)) std::filesystem::copy_file(builtPath("standins/Quillet"), library);
  return library;
}

std::vector<std::string> updaterCalls(std::string_view prefix) {
  std::vector<std::string> calls;
  std::istringstream record(os::readFile(managerPath("ZUP/Quillet.calls")).valueOr(""));
  for (std::string line; std::getline(record, line);) {
    if (line.starts_with(prefix)) calls.push_back(line);
  }
  return calls;
}

bool awaitUpdaterCalls(std::string_view prefix, size_t count) {
  return eventually([&] { return updaterCalls(prefix).size() >= count; });
}

std::string fieldsOf(const std::string& xml) {
  std::string fields;
  for (const std::string& field : Document{xml}.leaves()) {
    if (field.starts_with("SessionKey=") || field.starts_with("sessionType=")) continue;
    fields.append(fields.empty() ? "" : " ").append(field);
  }
  return fields;
}

}  // namespace miravel::test
