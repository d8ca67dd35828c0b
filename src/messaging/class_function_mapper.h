// Tables from a name to a member function, which all commands are dispatched through. A table that is no longer
// written may be used by any number of threads.
#pragma once

#include <map>
#include <string>

namespace miravel::FNXUtils {

template <typename R, typename A, typename C>
struct ClassFunctionMapper {
  struct ClassData {
    R (C::*function)(A);
    C* object = nullptr;  // Null: the object that received the message.
  };

  using Table = std::map<std::string, ClassData>;

  // False, with `result` untouched, when the table lacks the name.
  static bool invoke(const Table& table, const std::string& name, C& caller, A argument, R& result) {
    const auto entry = table.find(name);
    if (entry == table.end()) return false;
    const auto& [function, object] = entry->second;
    result = ((object ? *object : caller).*function)(argument);
    return true;
  }

  // The same, but an entry that names an object counts as missing.
  static bool invokeOnCaller(const Table& table, const std::string& name, C& caller, A argument, R& result) {
    const auto entry = table.find(name);
    if (entry == table.end() || entry->second.object) return false;
    result = (caller.*entry->second.function)(argument);
    return true;
  }
};

}  // namespace miravel::FNXUtils
