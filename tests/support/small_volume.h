// A small volume of its own at a folder, for tests of what a full disk does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace miravel::test {

class SmallVolume {
 public:
  // A tmpfs of so many MiB.
  static SmallVolume tmpfs(const std::string& folder, int mebibytes);
  // An ext4 of so many MiB on a loop device, which keeps the percentage of its blocks for root.
  static SmallVolume ext4(const std::string& folder, int mebibytes, int reservedPercent);

  SmallVolume(SmallVolume&& other) noexcept;
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;
  ~SmallVolume();

  // Why the volume could not be made, for GTEST_SKIP; none when it is mounted.
  const std::optional<std::string>& obstacle() const { return obstacle_; }
  // The bytes that an ordinary user, and root, may still write.
  uint64_t freeForUsers() const;
  uint64_t freeForRoot() const;

 private:
  SmallVolume(std::string folder, std::optional<std::string> obstacle);

  std::string folder_;
  std::optional<std::string> obstacle_;
};

}  // namespace miravel::test
