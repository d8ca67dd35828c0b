#include "os/process_table.h"

#include <unistd.h>

#include <algorithm>

#include "os/files.h"
#include "os/kernel_text.h"

namespace miravel::os {
namespace {

std::string procPath(pid_t pid, const char* item) { return "/proc/" + std::to_string(pid) + "/" + item; }

}  // namespace

Result<ProcessRecord> processRecord(pid_t pid) {
  const auto status = readFile(procPath(pid, "status"));
  if (!status) return Error{status.error()};
  // The line lists the real id first, then the effective one.
  const std::string_view ids = fieldOf(*status, "Uid");
  const std::string_view effectiveId = ids.substr(ids.find('\t') + 1);

  ProcessRecord record{.pid = pid,
                       .parent = static_cast<pid_t>(leadingNumber(fieldOf(*status, "PPid"))),
                       .user = static_cast<uid_t>(leadingNumber(effectiveId)),
                       .name = {}};
  fieldOf(*status, "Name").copy(record.name, sizeof record.name - 1);
  return record;
}

Result<std::vector<ProcessRecord>> processRecords() {
  const auto entries = listFolder("/proc");
  if (!entries) return Error{entries.error()};
  std::vector<ProcessRecord> records;
  for (const FolderEntry& entry : *entries) {
    const auto pid = static_cast<pid_t>(leadingNumber(entry.name));
    if (pid == 0) continue;
    if (const auto record = processRecord(pid)) records.push_back(*record);
  }
  return records;
}

Result<std::string> processArguments(pid_t pid) { return readFile(procPath(pid, "cmdline")); }

bool isProgramRunning(const std::string& program) {
  const auto file = fileInfo(program);
  if (!file) return false;
  const auto runsIt = [&, user = geteuid()](const ProcessRecord& process) {
    if (process.user != user) return false;
    const auto running = fileInfo(procPath(process.pid, "exe"));
    return running && running->isSameFile(*file);
  };
  return std::ranges::any_of(processRecords().valueOr({}), runsIt);
}

}  // namespace miravel::os
