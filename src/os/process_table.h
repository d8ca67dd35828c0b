// The processes of the machine, as far as this one may see them. An answer is out of date as soon as it is given.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "os/result.h"

namespace miravel::os {

struct ProcessRecord {
  pid_t pid;
  pid_t parent;
  uid_t user;
  char name[16];  // The start of the program's name, terminated.
};

Result<ProcessRecord> processRecord(pid_t pid);
Result<std::vector<ProcessRecord>> processRecords();

// The arguments, each followed by a NUL.
Result<std::string> processArguments(pid_t pid);

// Whether a process of the effective user runs this program file.
bool isProgramRunning(const std::string& program);

}  // namespace miravel::os
