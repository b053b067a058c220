#include "services/bounded_json.hpp"

#include <algorithm>

namespace tindrel::runtime::services {

std::size_t json_depth(std::string_view text) noexcept {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{': deepest = std::max(deepest, ++depth); break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

config::Result<nlohmann::json> parse_bounded_json(std::string_view text) {
  // The parser takes a NUL byte for the end of the text and would accept
  // whatever follows it; a raw NUL is never valid JSON (in a text it is \u0000).
  if (text.find('\0') != std::string_view::npos) return config::fail(config::Error{"not JSON"});
  if (json_depth(text) > json_depth_limit) {
    return config::fail(config::Error{"nested deeper than " + std::to_string(json_depth_limit) + " levels"});
  }
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return config::fail(config::Error{"not JSON"});
  return value;
}

}  // namespace tindrel::runtime::services
