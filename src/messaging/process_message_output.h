// A command's reply: a static text, an owned text or nothing. A plain value; messaging/reply.h makes the usual ones.
#pragma once

#include <string>
#include <utility>

#include "miravel/host.h"

namespace miravel {

class ProcessMessageOutput {
 public:
  ProcessMessageOutput() = default;
  // Keeps only the pointer, so the text must be a literal.
  explicit ProcessMessageOutput(const char* staticText) : staticText_(staticText) {}
  ProcessMessageOutput(std::string text) : text_(std::move(text)) {}

  // The text for the host, never null. The slot gets the function that frees it, or null when it is static.
  const char* GetOutput(MiravelReleaseFunction* release) const;
  bool HasOutputData() const;
  std::string GetOutputStr() const;

  static bool freeOutputBuffer(const void* text);

 private:
  std::string text_;
  const char* staticText_ = nullptr;
};

}  // namespace miravel
