#include "script.h"

#include <iterator>
#include <sstream>

namespace miravel::standin {
namespace {

bool readNumber(const std::string& key, std::istream& value, Answer& answer) {
  const auto readInto = [&](auto& number) { return static_cast<bool>(value >> number); };
  if (key == "status") return readInto(answer.status);
  if (key == "percent") return readInto(answer.percent);
  if (key == "total") return readInto(answer.total);
  if (key == "remaining") return readInto(answer.remaining);
  return key == "error" && readInto(answer.error);
}

std::optional<Answer> readAnswer(std::istream& line) {
  Answer answer;
  for (std::string word; line >> word;) {
    const size_t equals = word.find('=');
    const std::string key = word.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "text" || key == "launch") value.append(std::istreambuf_iterator<char>(line), {});
    std::istringstream values(value);

    if (key == "fail") {
      answer.fails = true;
    } else if (key == "hold") {
      answer.holds = true;
    } else if (key == "text") {
      answer.text = value;
    } else if (key == "launch") {
      answer.launch.assign(std::istream_iterator<std::string>(values), {});
    } else if (!readNumber(key, values, answer)) {
      return std::nullopt;
    }
  }
  return answer;
}

}  // namespace

Answer& Track::current() {
  if (answers_.empty()) answers_.emplace_back();
  return answers_[position_];
}

bool Track::advance() {
  if (position_ + 1 >= answers_.size()) return false;
  ++position_;
  return true;
}

std::optional<Script> readScript(std::istream& lines) {
  Script script;
  for (std::string text; std::getline(lines, text);) {
    std::istringstream line(text);
    std::string subject;
    if (!(line >> subject) || subject.starts_with('#')) continue;
    auto answer = readAnswer(line);
    if (!answer) return std::nullopt;
    script[subject].add(std::move(*answer));
  }
  return script;
}

}  // namespace miravel::standin
