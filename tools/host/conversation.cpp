#include "conversation.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "foundation/utils/string_utils.h"

namespace miravel::hosting {
namespace {

using Failure = std::runtime_error;

std::string anywhere(const std::string& path) { return path.starts_with('/') ? path : "//" + path; }

bool holds(const Document& document, const std::string& condition) {
  const auto [path, value] = splitAssignment(condition);
  const std::vector<std::string> found = document.texts(anywhere(path));
  return std::ranges::find(found, value) != found.end();
}

std::string summary(const Document& document) {
  std::string line = StringUtils::CombineStrings(document.leaves(), " ");
  if (line.empty()) line = document.xml.empty() ? "(empty)" : document.xml;
  if (line == "success=") line.pop_back();
  std::ranges::replace(line, '\n', ' ');
  return line;
}

std::string joined(Conversation::Words words) { return StringUtils::CombineStrings({words.begin(), words.end()}, " "); }

std::string argumentDocument(Conversation::Words arguments) {
  std::string xml;
  for (const std::string& argument : arguments) {
    if (argument.starts_with('<')) {
      xml += argument;
    } else {
      const auto [name, value] = splitAssignment(argument);
      xml += element(name, value);
    }
  }
  return xml.starts_with("<vkmargs") ? xml : "<vkmargs>" + xml + "</vkmargs>";
}

// Reads up to the next blank that is not between double quotes, and drops the quotes.
std::string readWord(const std::string& line, size_t& position) {
  std::string word;
  bool quoted = false;
  for (; position < line.size() && (quoted || (line[position] != ' ' && line[position] != '\t')); ++position) {
    if (line[position] == '"') {
      quoted = !quoted;
    } else {
      word += line[position];
    }
  }
  if (quoted) throw Failure("a quote is not closed");
  return word;
}

}  // namespace

std::pair<std::string, std::string> splitAssignment(const std::string& word) {
  int depth = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '[') ++depth;
    if (word[i] == ']') --depth;
    if (word[i] == '=' && depth == 0 && i > 0) return {word.substr(0, i), word.substr(i + 1)};
  }
  throw Failure("\"" + word + "\" is not of the form name=value");
}

Conversation::Conversation(Settings settings)
    : settings_(std::move(settings)),
      plugin_(
          settings_.library, [this](const Message& message) { return receive(message); },
          [this](int level, const std::string& text) {
            if (settings_.detail == Detail::Verbose) print("  log " + std::to_string(level) + ": " + text);
          }) {}

void Conversation::play(std::istream& input, const std::string& origin) {
  int number = 0;
  for (std::string line; std::getline(input, line);) {
    const int firstNumber = ++number;
    for (std::string more; line.ends_with('\\') && std::getline(input, more); ++number) {
      line.pop_back();
      line += more;
    }
    try {
      step(StringUtils::Trim(line, " \t\r"));
    } catch (const Failure& failure) {
      throw Failure(origin + ":" + std::to_string(firstNumber) + ": " + failure.what());
    }
  }
}

void Conversation::step(const std::string& line) {
  static const std::map<std::string, void (Conversation::*)(Words)> kSteps = {
      {"send", &Conversation::send}, {"try", &Conversation::attempt},   {"job", &Conversation::job},
      {"wait", &Conversation::wait}, {"expect", &Conversation::expect}, {"set", &Conversation::set},
      {"say", &Conversation::say},
  };
  if (line.empty() || line.starts_with('#')) return;
  const std::vector<std::string> words = wordsOf(line);
  const auto known = kSteps.find(words.front());
  if (known == kSteps.end()) throw Failure("there is no step \"" + words.front() + "\"");
  if (words.size() == 1) throw Failure("\"" + words.front() + "\" needs something to follow it");
  (this->*known->second)(Words(words).subspan(1));
}

// Values are put in after the line is cut, so that no value can add a word or an element.
std::vector<std::string> Conversation::wordsOf(const std::string& line) const {
  std::vector<std::string> words;
  for (size_t position = 0; (position = line.find_first_not_of(" \t", position)) != std::string::npos;) {
    if (line[position] == '<') {
      words.push_back(expand(line.substr(position), true));
      break;
    }
    words.push_back(expand(readWord(line, position), false));
  }
  return words;
}

std::string Conversation::expand(const std::string& text, bool intoXml) const {
  std::string result;
  size_t done = 0;
  for (size_t open = 0; (open = text.find("${", done)) != std::string::npos;) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) throw Failure("a \"${\" is not closed");
    const std::string value = valueOf(text.substr(open + 2, close - open - 2));
    result += text.substr(done, open - done) + (intoXml ? escaped(value) : value);
    done = close + 1;
  }
  return result + text.substr(done);
}

std::string Conversation::valueOf(const std::string& name) const {
  if (const auto given = settings_.values.find(name); given != settings_.values.end()) return given->second;
  for (const Document& document : history_) {
    if (auto value = document.find(anywhere(name))) return *value;
  }
  throw Failure("${" + name + "} has no value");
}

void Conversation::send(Words words) {
  attempt(words);
  requireSuccess(words.front());
}

void Conversation::attempt(Words words) { exchange(words.front(), words.front(), words.subspan(1)); }

void Conversation::job(Words words) {
  std::vector<std::string> arguments = {"SessionKey=" + valueOf("SessionKey"), "operation=" + words.front()};
  arguments.insert(arguments.end(), words.begin() + 1, words.end());
  exchange(words.front(), "PerformSessionJob", arguments);
  requireSuccess(words.front());
}

void Conversation::wait(Words words) {
  const auto isAwaited = [&](const Message& message) {
    return message.name == words.front() &&
           std::ranges::all_of(words.subspan(1), [&](const std::string& word) { return holds(message, word); });
  };
  if (const auto message = inbox_.take(isAwaited, settings_.timeout)) {
    history_.push_front({message->xml});
    return;
  }
  std::string complaint = "timed out waiting for " + joined(words);
  if (const auto all = inbox_.all(); !all.empty()) {
    complaint += "; the last to come was " + all.back().name + ": " + summary(all.back());
  }
  throw Failure(complaint);
}

void Conversation::expect(Words words) {
  const Document last = history_.empty() ? Document() : history_.front();
  for (const std::string& condition : words) {
    if (!holds(last, condition)) throw Failure("expected " + condition + ", got " + summary(last));
  }
}

void Conversation::set(Words words) {
  for (const std::string& word : words) {
    const auto [name, value] = splitAssignment(word);
    settings_.values[name] = value;
  }
}

void Conversation::say(Words words) { print(joined(words)); }

void Conversation::exchange(const std::string& label, const std::string& command, Words arguments) {
  if (!appletStarted_ && command != "startApplet" && plugin_.send("startApplet", "<vkmargs/>").isError()) {
    throw Failure("the applet did not start");
  }
  appletStarted_ = command != "closeApplet";
  history_.push_front(plugin_.send(command, argumentDocument(arguments)));
  report(label, history_.front());
}

void Conversation::requireSuccess(const std::string& label) const {
  const Document& reply = history_.front();
  if (reply.xml.empty()) throw Failure("the library does not know " + label);
  if (reply.isError()) throw Failure(label + " failed: " + summary(reply));
}

std::string Conversation::receive(const Message& message) {
  report("  <- " + message.name, message);
  inbox_.add(message);
  return HelperApplet::isAddressedBy(message) ? helper_.answer(message) : "";
}

void Conversation::report(const std::string& label, const Document& document) {
  if (settings_.detail == Detail::Normal) print(label + ": " + summary(document));
  if (settings_.detail == Detail::Verbose) print(label + ":\n" + StringUtils::Trim(document.xml, "\n"));
}

void Conversation::print(const std::string& line) {
  const std::lock_guard lock(outputMutex_);
  std::cout << line << '\n' << std::flush;
}

}  // namespace miravel::hosting
