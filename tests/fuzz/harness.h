// What the fuzz targets share. A target is a program that defines tryInput; libFuzzer calls it on one thread, inside a
// sandbox like that of a test, which lasts as long as the process. A crash leaves the sandbox behind.
#pragma once

#include <string>
#include <string_view>

namespace miravel::fuzz {

void tryInput(std::string_view input);

// Ends the run with a finding unless the promise holds. `evidence` is printed with it.
void require(bool holds, const char* promise, std::string_view evidence = {});

// Seeds are plain text, and say "$NAME" for what differs from run to run.
std::string filledIn(std::string_view input, const std::string& placeholder, const std::string& value);

bool isWellFormed(const std::string& xml);

}  // namespace miravel::fuzz
