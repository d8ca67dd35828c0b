// The surroundings of a test. Before each one, main() makes a fresh scratch folder, points MIRAVEL_ROOT and HOME into
// it, clears the proxy, bus, display and language variables and sets the clock to its normal speed; afterwards it
// removes the folder.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "os/descriptor.h"
#include "os/files.h"

namespace miravel::test {

// Paths in the running test's own folders. Nothing is created.
std::string scratchPath(std::string_view relative = {});
std::string rootPath(std::string_view relative = {});
std::string homePath(std::string_view relative = {});

// A product of the build, such as "libmiravel.so", and a file of the source tree.
std::string builtPath(std::string_view relative);
std::string sourcePath(std::string_view relative);

// These throw when they fail, which fails the test. The writers make missing folders; all that make something return
// its path.
std::string makeFolder(const std::string& path);
std::string writeFile(const std::string& path, std::string_view content);
std::string writeScript(const std::string& path, std::string_view shellCommands);
std::string readFile(const std::string& path);

// Set for the rest of this test.
void setVariable(const char* name, const std::string& value);

// Polls until the condition holds. The limit is real time, and only there to end a test that has failed.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60));

// Runs `body` in a forked child and gives its answer as the exit status, or 128 plus the signal that ended it. Call it
// before the test starts a thread.
int inChildProcess(const std::function<int()>& body);
// The user whom the tests run as when they need an ordinary user beside root.
inline constexpr os::Owner kNobody{65534, 65534};
// The same as an ordinary user who owns the scratch folder: "nobody" when the tests run as root.
int asOrdinaryUser(const std::function<int()>& body);

// The answer of the two below when the machine does not allow what they do.
inline constexpr int kNotAllowedHere = 124;
// Runs `body` in a forked child as "nobody" that keeps these of root's capabilities in effect (CAP_DAC_OVERRIDE and
// so on), as a service may that is given them. Needs root. The owners in the scratch folder stay as they are.
int asOrdinaryUserKeeping(std::initializer_list<int> capabilities, const std::function<int()>& body);
// Runs `body` in a forked child that sees an empty /tmp of its own, so that it may shape the machine-wide folders
// there without touching the machine's. The scratch folder is out of its sight. Needs root.
int withOwnTempFolder(const std::function<int()>& body);

// Held by a test for as long as it uses the machine-wide pipes or semaphores, so that parallel tests and other
// checkouts keep out of its way.
class MachineLock {
 public:
  MachineLock();

 private:
  os::Descriptor file_;
};

// For main().
void enterSandbox();
void leaveSandbox();

}  // namespace miravel::test
