// The numbers by which hosts and the maker's other programs know a failed write. They are not errno values. Those of a
// failed connection are in http_client.h.
#pragma once

#include "os/result.h"

namespace miravel::os {

inline constexpr int kWriteFailed = 512;
inline constexpr int kWriteDenied = 513;
inline constexpr int kInvalidFileName = 514;

inline int writeErrorNumber(const Status& failure) {
  switch (failure.error()) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kWriteDenied;
    case ENAMETOOLONG:
      return kInvalidFileName;
    default:
      return kWriteFailed;
  }
}

}  // namespace miravel::os
