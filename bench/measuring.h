// What the benchmarks share: a scratch folder, medians, and the line that holds a figure against its target.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miravel::bench {

inline void require(bool condition, std::string_view what) {
  if (!condition) throw std::runtime_error(std::string(what));
}

class Scratch {
 public:
  Scratch() { require(mkdtemp(path_.data()) != nullptr, "no scratch folder"); }
  Scratch(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_ = "/tmp/miravel-bench-XXXXXX";
};

inline double medianOf(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Tells whether the target is met.
inline bool report(const char* name, double figure, double most) {
  const bool met = figure <= most;
  std::printf("%-44s %7.2f    at most %.2f: %s\n", name, figure, most, met ? "met" : "MISSED");
  return met;
}

}  // namespace miravel::bench
