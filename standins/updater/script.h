// The answers that the stand-in updater gives; sample.script describes the format. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace miravel::standin {

struct Answer {
  int32_t status = 0;
  int32_t percent = 0;
  uint32_t total = 0;
  uint32_t remaining = 0;
  int32_t error = 0;
  bool fails = false;
  bool holds = false;
  std::optional<std::string> text;
  std::vector<std::string> launch;
};

// The answers of one subject, and how far they have been played.
class Track {
 public:
  void add(Answer answer) { answers_.push_back(std::move(answer)); }
  bool empty() const { return answers_.empty(); }

  // An empty track gives a plain success. The answer lives as long as the track.
  Answer& current();
  // False when the current answer is the last, which then stays.
  bool advance();
  void rewind() { position_ = 0; }

 private:
  std::vector<Answer> answers_;
  size_t position_ = 0;
};

using Script = std::map<std::string, Track>;

// None when a word is not understood.
std::optional<Script> readScript(std::istream& lines);

}  // namespace miravel::standin
