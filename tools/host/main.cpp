// miravel-host: a small host for trying the library.
#include <getopt.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "conversation.h"
#include "foundation/utils/string_utils.h"
#include "os/files.h"
#include "os/paths.h"
#include "os/process.h"

namespace miravel::hosting {
namespace {

constexpr const char* kHelp = R"(Usage: miravel-host [OPTION]... COMMAND [ARGUMENT]...
       miravel-host [OPTION]... [--file CONVERSATION]

Loads the Miravel library, starts the applet, and sends it one command, or the
conversation in a file or on standard input. Prints one line for each reply and
notification. Programs that the library wants elevated run as the current user;
its other requests to the helper applet get an error reply.

  -f, --file FILE        read the conversation from FILE
  -s, --set NAME=VALUE   give ${NAME} a value
  -t, --timeout SECONDS  the longest "wait" (60)
  -l, --library PATH     the library (libmiravel.so beside this program)
  -q, --quiet            print only what the conversation says
  -v, --verbose          print whole documents, and the library's log calls
  -h, --help             print this

An ARGUMENT is name=value, which becomes an element of <vkmargs>, or XML, which
starts with "<" and takes the rest of the line.

A conversation has one step on each line:

  send COMMAND [ARGUMENT]...     send a command; an error reply ends the run
  try COMMAND [ARGUMENT]...      the same, whatever the reply
  job OPERATION [ARGUMENT]...    send an operation to the session ${SessionKey}
  wait NAME [name=value]...      wait for such a notification, unless one that
                                 no step has waited for came already
  expect name=value...           check the last reply or awaited notification
  set NAME=VALUE...              keep values
  say TEXT                       print a line

${name} is the value given with --set or "set", else the text of that element in
the latest reply or awaited notification that has one. An element's name may be
a path, such as File[2]/context. Double quotes keep blanks in a word, a "\" at
the end continues a line, and a line that starts with "#" is a comment.

  send createSession
  job acquireDeployementLock
  wait DeploymentLockUpdate result=success
  say The session in ${tempPath} may install now.
  send closeSessionSync SessionKey=${SessionKey}

The exit status is 0 when every step succeeded, 1 when one failed or the library
did not load, and 2 for a wrong command line.
)";

constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;
constexpr const char* kLibraryName = "libmiravel.so";
// The library leaves this folder to its host, and logs nothing without it.
constexpr const char* kLogFolder = "/tmp/NimbrelCloud/KNB";

constexpr option kOptions[] = {
    {"file", required_argument, nullptr, 'f'},    {"set", required_argument, nullptr, 's'},
    {"timeout", required_argument, nullptr, 't'}, {"library", required_argument, nullptr, 'l'},
    {"quiet", no_argument, nullptr, 'q'},         {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},          {},
};

struct CommandLine {
  Settings settings;
  std::optional<std::string> file;
  std::vector<std::string> command;
  bool wantsHelp = false;
};

std::string defaultLibrary() {
  const std::string beside = os::joinPath(os::parentFolder(os::executablePath()), kLibraryName);
  return os::exists(beside) ? beside : kLibraryName;
}

CommandLine parse(int argc, char** argv) {
  CommandLine line{.settings = {.library = defaultLibrary()}};
  for (int letter = 0; (letter = getopt_long(argc, argv, ":f:s:t:l:qvh", kOptions, nullptr)) != -1;) {
    switch (letter) {
      case 'f':
        line.file = optarg;
        break;
      case 's': {
        const auto [name, value] = splitAssignment(optarg);
        line.settings.values[name] = value;
        break;
      }
      case 't':
        line.settings.timeout = std::chrono::seconds(StringUtils::UTF8ToInt(optarg));
        if (line.settings.timeout.count() <= 0) throw std::runtime_error("the time-out is a number of seconds");
        break;
      case 'l':
        line.settings.library = optarg;
        break;
      case 'q':
        line.settings.detail = Detail::Quiet;
        break;
      case 'v':
        line.settings.detail = Detail::Verbose;
        break;
      case 'h':
        line.wantsHelp = true;
        break;
      default:
        throw std::runtime_error(std::string("unknown or incomplete option ") + argv[optind - 1]);
    }
  }
  line.command.assign(argv + optind, argv + argc);
  if (line.file && !line.command.empty()) throw std::runtime_error("give a command or a file, not both");
  return line;
}

void run(const CommandLine& line) {
  std::ifstream file;
  if (line.file) {
    file.open(*line.file);
    if (!file || os::isFolder(*line.file)) throw std::runtime_error("cannot read " + *line.file);
  }
  os::createFolders(kLogFolder);
  Conversation conversation(line.settings);
  if (line.command.empty()) {
    conversation.play(line.file ? file : std::cin, line.file.value_or("standard input"));
  } else {
    conversation.send(line.command);
  }
}

}  // namespace
}  // namespace miravel::hosting

int main(int argc, char** argv) {
  using namespace miravel::hosting;
  std::optional<CommandLine> line;
  try {
    line = parse(argc, argv);
    if (line->wantsHelp) {
      std::cout << kHelp;
    } else {
      run(*line);
    }
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "miravel-host: " << failure.what() << (line ? "\n" : "; see --help\n");
    return line ? kFailed : kWrongUsage;
  }
}
