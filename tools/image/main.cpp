// miravel-image: attaches, lists and detaches disk images for the library.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mounts.h"
#include "os/property_list.h"

namespace miravel::image {
namespace {

using os::PropertyList;

constexpr int kUsageError = 2;
constexpr const char* kUsage = R"(usage: miravel-image attach IMAGE [-mountpoint FOLDER] [-nobrowse] [-plist] [-quiet]
       miravel-image detach FOLDER [-quiet]
       miravel-image info [-plist]

  -nobrowse  ask file managers not to list the volume (loop mounts only)
  -plist     answer with a property list
  -quiet     print nothing

Always in force, and accepted: -readonly -noverify -noautoopen -noautofsck
)";

constexpr std::string_view kAlwaysInForce[] = {"-readonly", "-noverify", "-noautoopen", "-noautofsck"};

struct Request {
  std::vector<std::string> words;  // The verb and its operands.
  std::string mountPoint;
  bool browsable = true;
  bool asPropertyList = false;
  bool quiet = false;

  bool is(std::string_view verb, size_t operands) const { return words.size() == 1 + operands && words[0] == verb; }
};

std::optional<Request> parse(std::span<char*> arguments) {
  Request request;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with('-')) {
      request.words.emplace_back(argument);
    } else if (argument == "-mountpoint" && i + 1 < arguments.size() && *arguments[i + 1] != '\0') {
      request.mountPoint = arguments[++i];
    } else if (argument == "-nobrowse") {
      request.browsable = false;
    } else if (argument == "-plist") {
      request.asPropertyList = true;
    } else if (argument == "-quiet") {
      request.quiet = true;
    } else if (std::ranges::count(kAlwaysInForce, argument) == 0) {
      return std::nullopt;
    }
  }
  if (request.is("attach", 1) || request.is("detach", 1) || request.is("info", 0)) return request;
  return std::nullopt;
}

PropertyList asPropertyList(const Attachment& attachment) {
  const PropertyList entity = PropertyList::Dictionary{{"mount-point", attachment.mountPoint}};
  return PropertyList::Dictionary{{"image-path", attachment.image}, {"system-entities", PropertyList::Array{entity}}};
}

std::string asLine(const Attachment& attachment) { return attachment.image + "\t" + attachment.mountPoint + "\n"; }

std::string info(const Request& request) {
  PropertyList::Array images;
  std::string lines;
  for (const Attachment& attachment : attachments()) {
    images.push_back(asPropertyList(attachment));
    lines += asLine(attachment);
  }
  return request.asPropertyList ? PropertyList(PropertyList::Dictionary{{"images", images}}).toXml() : lines;
}

// Gives what is to be printed.
std::string perform(const Request& request) {
  if (request.is("info", 0)) return info(request);
  if (request.is("detach", 1)) {
    detach(request.words[1]);
    return {};
  }
  const Attachment attachment = attach(request.words[1], request.mountPoint, request.browsable);
  return request.asPropertyList ? asPropertyList(attachment).toXml() : asLine(attachment);
}

int run(std::span<char*> arguments) {
  const auto request = parse(arguments);
  if (!request) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  // This silences the programs that do the mounting too.
  if (request->quiet && !std::freopen("/dev/null", "w", stderr)) return EXIT_FAILURE;
  const std::string answer = perform(*request);
  if (!request->quiet) std::fputs(answer.c_str(), stdout);
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace miravel::image

int main(int argc, char** argv) {
  try {
    return miravel::image::run({argv, static_cast<size_t>(argc)});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "miravel-image: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
