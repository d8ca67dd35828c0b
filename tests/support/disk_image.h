// A real disk image for a test to attach.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace miravel::test {

class DiskImage {
 public:
  // Why this user cannot attach images on this machine, for GTEST_SKIP; none when they can.
  static std::optional<std::string> obstacle();

  // Makes a squashfs image at `path`. `files` maps paths inside it to their content.
  explicit DiskImage(std::string path, const std::map<std::string, std::string>& files = {{"hello.txt", "hello"}});
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;
  // Detaches every image that the test left attached in its scratch folder.
  ~DiskImage();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace miravel::test
