// What an answer must be before any of its bytes is trusted, and what it means when it is not. Nothing here touches the
// network or keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/errors.h"
#include "download/preferences.h"
#include "os/http_client.h"

namespace miravel::dle {

inline constexpr int kStatusOk = 200;
inline constexpr int kStatusPartialContent = 206;
inline constexpr int kStatusNotModified = 304;

// The file as the size probe saw it.
struct RemoteFile {
  uint64_t size = 0;  // 0 when unknown.
  std::string entityTag;
};

// Both ends are included.
struct ByteRange {
  uint64_t first;
  uint64_t last;

  uint64_t length() const { return last - first + 1; }
};

struct ContentRange {
  ByteRange range;
  uint64_t fileSize;
};

std::optional<ContentRange> parseContentRange(std::string_view text);
std::optional<uint64_t> contentLength(const os::HttpResponseHead& head);

// What a body has to measure, beside what its own framing says.
struct BodyLength {
  uint64_t least = 0;
  uint64_t most = UINT64_MAX;
  bool hasSurplus = false;  // The server announced more than was asked for, and the rest is left unread.
};

// A request with these headers asks for the file only when it differs from the client's copy, and may be answered
// "Not Modified" without a body.
bool isConditional(const std::vector<HTTPHeader>& sent);

// Both give none unless the body is the bytes that were asked for.
std::optional<BodyLength> checkRangeAnswer(const os::HttpResponseHead& head, ByteRange asked, const RemoteFile& file);
std::optional<BodyLength> checkPlainAnswer(const os::HttpResponseHead& head, const std::vector<HTTPHeader>& sent,
                                           const RemoteFile& file);

// Of the kind None when the status is a success.
DLEErrorInfo errorOfStatus(const os::HttpResponseHead& head, const DownloadPreferences& prefs);
DLEErrorInfo errorOfFailure(const os::HttpFailure& failure);

}  // namespace miravel::dle
