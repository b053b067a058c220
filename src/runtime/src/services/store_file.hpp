// The key-value store's data and its file format: one JSON object whose members
// are the keys, indented by two spaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;

class StoreData {
 public:
  StoreData() = default;
  // The store in a file's text; nothing when the text is no JSON object.
  static std::optional<StoreData> parse(std::string_view text);

  // The value and whether the key exists; null when it does not.
  std::pair<nlohmann::json, bool> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // The file's text.
  std::string text() const;

 private:
  nlohmann::json object_ = nlohmann::json::object();
};

// A store file's name relative to the application data directory, checked: not
// empty, not absolute, no "..", naming a file rather than a folder.
Result<std::string> checked_store_name(std::string_view name);

// The name a damaged store file is kept under: "<file>.unreadable-<stamp>".
std::string unreadable_name(std::string_view file, std::string_view stamp);

}  // namespace tindrel::runtime::services
