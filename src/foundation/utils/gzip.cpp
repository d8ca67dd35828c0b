#include "foundation/utils/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace miravel::gzip {
namespace {

constexpr int kGzipOnly = MAX_WBITS + 16;
constexpr char kFirstMagicByte = 0x1f;
constexpr uInt kOutputBlock = 64 * 1024;

// Leaves in `input` what follows the member.
bool decodeMember(z_stream& stream, std::string_view& input, const Source& source, const Sink& sink) {
  std::string block(kOutputBlock, '\0');
  int status = inflateReset(&stream);
  while (status == Z_OK) {
    if (input.empty()) input = source();
    const auto offered = static_cast<uInt>(std::min<size_t>(input.size(), UINT_MAX));
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = offered;
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = kOutputBlock;
    status = inflate(&stream, Z_NO_FLUSH);
    input.remove_prefix(offered - stream.avail_in);
    const size_t produced = kOutputBlock - stream.avail_out;
    if (produced > 0 && !sink({block.data(), produced})) return false;
  }
  return status == Z_STREAM_END;
}

}  // namespace

bool decode(const Source& source, const Sink& sink, Members members) {
  std::string_view input = source();
  if (input.empty()) return true;
  z_stream stream{};
  if (inflateInit2(&stream, kGzipOnly) != Z_OK) return false;
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, inflateEnd);

  do {
    if (!decodeMember(stream, input, source, sink)) return false;
    if (input.empty()) input = source();
  } while (members == Members::All && input.starts_with(kFirstMagicByte));
  return true;
}

}  // namespace miravel::gzip
