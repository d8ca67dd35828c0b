// The stand-in updater library in the running test's root, and a short way to write down what update sessions send.
// standins/updater/sample.script describes the scripts. A process loads the updater library, or misses it, only once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace miravel::test {

// Puts the stand-in where the library looks for it, and gives that path. The script counts from the next
// initialisation on.
std::string installUpdater(std::string_view script);

// A path in the application manager's folder.
std::string managerPath(const std::string& relative);

// The lines of the stand-in's record that begin with `prefix`.
std::vector<std::string> updaterCalls(std::string_view prefix = {});
// Waits until there are at least `count` of them.
bool awaitUpdaterCalls(std::string_view prefix, size_t count = 1);

// "name=text" for each child of a flat document, in order, leaving out the session's key and type.
std::string fieldsOf(const std::string& xml);

}  // namespace miravel::test
