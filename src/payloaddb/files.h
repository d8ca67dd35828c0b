// Where the databases lie, who may write them, and the small path and file functions of the database library. Root
// runs these on folders that others can write, so the checks and the access rights never follow a link in a path's last
// component. Any thread may call them.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "os/folders.h"

namespace miravel::payloaddb {

enum class lorniKnownForder { Applications, Base, Utilities };

// The folder below which all databases lie. It need not exist yet; it is not found when something else is in its way.
bool lorniDbPath(std::string& out);
// Empty when it is not found.
std::string lorniGetFolder(lorniKnownForder kind);
bool lorniFindFolderPath(os::MachineFolder type, std::string& out);

bool lorniPathExists(const std::string& path);
bool lorniFileExists(const std::string& path);
bool lorniDirectoryExists(const std::string& path);
// 0 on failure.
time_t lorniGetFileModTime(const std::string& path);

// As dirname(3) and basename(3).
bool lorniPathParent(const std::string& path, std::string& out);
bool lorniPathBasename(const std::string& path, std::string& out);
// False, with `out` untouched, when the two together are longer than 1024 bytes.
bool lorniPathAppend(const std::string& a, const std::string& b, std::string& out);

// These give result codes. Only root creates folders; lorniCreatePath also creates the missing parents.
int lorniCreateDirectory(const std::string& path);
int lorniCreatePath(const std::string& path);

inline constexpr mode_t kDatabaseMode = 0644;

// Gives a database and its folder their owner and mode, as far as the process may. Always 0.
int lorniSetDbAccess(const std::string& folder, const std::string& file, bool worldWritable);
// 0 or -1, as chmod(2).
int lorniSetDBMod(const std::string& path);
// Has nothing to do: SQLite's commit has reached the disk when it returns.
inline void lorniFlushFileBuffers(const std::string& /*path*/) {}

bool lorniLoadFileContent(const std::string& path, std::vector<char>& bytes);
bool lorniLoadFileContents(const std::string& path, std::vector<unsigned char>& bytes);

struct StreamCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};
// For reading. Null on failure.
std::unique_ptr<FILE, StreamCloser> openFile(const std::string& path);

// Appends everything in the folder's tree that is not a folder. Always true.
bool lorniFolderGetFiles(const std::string& folder, std::vector<std::string>& files);

}  // namespace miravel::payloaddb
