#include "fuzz/harness.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "foundation/xml/xml_parser.h"
#include "support/sandbox.h"

namespace miravel::fuzz {

void require(bool holds, const char* promise, std::string_view evidence) {
  if (holds) return;
  std::cerr << "Broken promise: " << promise << '\n' << evidence << '\n';
  std::abort();
}

std::string filledIn(std::string_view input, const std::string& placeholder, const std::string& value) {
  std::string text(input);
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

bool isWellFormed(const std::string& xml) { return FNXUtils::XMLParser(xml).isInitialized(); }

}  // namespace miravel::fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  using namespace miravel::test;
  enterSandbox();
  // With a file in the place of their folder no logs are written. Millions of inputs would fill the disk with them.
  writeFile(homePath("Library/Logs"), "");
  return std::atexit(leaveSandbox);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  miravel::fuzz::tryInput({reinterpret_cast<const char*>(data), size});
  return 0;
}
