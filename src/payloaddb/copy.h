// Copies of database files that are in use. A copy holds one committed state of the source, disturbs no lock that this
// process has on it, and replaces the target only when it is whole. Any thread may call these.
#pragma once

#include <functional>
#include <string>

namespace miravel::payloaddb {

enum class CopyResult { Copied, Failed, Cancelled };

// `progress` gets the percentage done after each block; any answer but 0 cancels.
CopyResult lorniCopyFileWithProgress(const std::string& source, const std::string& target,
                                     const std::function<int(double)>& progress);

// For backups: a source that is empty or damaged is refused, so that it never replaces a good copy, and one that
// another connection holds locked fails at once rather than waiting for the lock.
bool lorniCopyDatabaseFile(const std::string& source, const std::string& target);

}  // namespace miravel::payloaddb
