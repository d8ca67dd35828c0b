// Expands folder tokens in a path, such as "[Library]/Fonts", and remembers their values. Not shared between threads.
#pragma once

#include <map>
#include <string>

namespace miravel::FNXUtils {

class TokenResolver {
 public:
  // The flag has no effect.
  TokenResolver(bool /*flag*/, char open, char close) : open_(open), close_(close) {}

  // Unknown tokens stay as they are, and so do those that are left when the steps allowed for one text are spent.
  std::string ResolveToken(const std::string& text);
  // From the cache, else computed. A computed value may hold further tokens.
  bool GetTokenValue(const std::string& token, std::string& value);
  // Caches the value with its own tokens expanded.
  void AddTokenValue(const std::string& token, const std::string& value);
  bool ComputeTokenValue(const std::string& token, std::string& value) const;

 private:
  std::map<std::string, std::string> cache_;
  char open_;
  char close_;
};

}  // namespace miravel::FNXUtils
