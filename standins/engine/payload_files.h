// The files of a medium's payloads, and their way into the install folder and out again. Failures are thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/files.h"

namespace miravel::standin {

class PayloadFiles {
 public:
  // Called between the steps of the work, which it may end by throwing.
  using Step = std::function<void(double percent)>;

  explicit PayloadFiles(const std::string& payloadsFolder);

  const std::vector<std::string>& codes() const { return codes_; }

  // Copies into a hidden folder first, so that an abort or a full disk leaves an earlier installation as it was.
  void copyTo(const std::string& installDir, const Step& step) const;
  // Leaves what the user has added, and the folders that hold it.
  void removeFrom(const std::string& installDir, const Step& step) const;

 private:
  void addPayload(const std::string& folder);
  void stage(const std::string& staging, const Step& step) const;

  std::vector<std::string> codes_;
  std::vector<os::WalkEntry> entries_;  // A folder comes before what it holds.
  uint64_t bytes_ = 0;
};

}  // namespace miravel::standin
