#include "messaging/process_message_output.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace miravel {

const char* ProcessMessageOutput::GetOutput(MiravelReleaseFunction* release) const {
  *release = nullptr;
  if (staticText_) return staticText_;
  if (text_.empty()) return "";
  const char* copy = strdup(text_.c_str());
  if (!copy) throw std::bad_alloc();
  *release = freeOutputBuffer;
  return copy;
}

bool ProcessMessageOutput::HasOutputData() const { return (staticText_ && *staticText_) || !text_.empty(); }

std::string ProcessMessageOutput::GetOutputStr() const { return staticText_ ? staticText_ : text_; }

bool ProcessMessageOutput::freeOutputBuffer(const void* text) {
  std::free(const_cast<void*>(text));
  return true;
}

}  // namespace miravel
