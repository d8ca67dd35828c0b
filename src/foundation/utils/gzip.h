// The gzip decoder. It works block by block, so its memory does not grow with the data, and keeps no state.
#pragma once

#include <functional>
#include <string_view>

namespace miravel::gzip {

// Whether the members that follow the first are decoded too. Bytes that start no member are ignored either way.
enum class Members { First, All };

// Gives the next block of input, which stays valid until the next call. An empty one is the end.
using Source = std::function<std::string_view()>;
// Takes the next block of output. False ends the decoding as a failure.
using Sink = std::function<bool(std::string_view)>;

// False for data that is damaged or cut short. No input at all decodes to nothing.
bool decode(const Source& source, const Sink& sink, Members members);

}  // namespace miravel::gzip
