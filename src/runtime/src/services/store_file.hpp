// The key-value store's data and its file format: one JSON object whose members
// are the keys, indented by two spaces.
#pragma once

#include <cstdint>
#include <map>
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
  // The stored value, or nothing when the key does not exist.
  const nlohmann::json* find(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // Moves the value out and drops the key; null when it does not exist.
  nlohmann::json take(const std::string& key);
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

// Whether a folder entry's name is one of the temporary files a write makes
// beside the file it replaces: ".tindrel-write-" and six random letters or
// digits, nothing else, so that a user's ".tindrel-write-notes.txt" is no such name.
bool is_write_leftover_name(std::string_view name);

// A store file as it was on disk: another writer changes its file id, size or
// times, since every write replaces the file with a new one.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// A store as the page sees it: the file's contents as last read or written,
// under the keys set since then and not written yet.
class StoreState {
 public:
  // The value and whether the key exists, unsaved values first.
  std::pair<nlohmann::json, bool> get(const std::string& key) const;
  // A value equal to the file's is nothing left to write.
  void set(const std::string& key, nlohmann::json value);
  bool has_unsaved() const noexcept { return !unsaved_.empty(); }

  // The file was read again: the keys set since the last write stay on top.
  void file_read(StoreData on_disk) { on_disk_ = std::move(on_disk); }
  // The unsaved keys are moved into the file's contents, whose text answers;
  // written() or write_failed() must follow.
  std::string text_to_write();
  void written() { unsaved_.clear(); }
  // The file is as it was: the keys go back to being unsaved, and the file's
  // contents must be read again before they are used.
  void write_failed();

 private:
  StoreData on_disk_;
  std::map<std::string, nlohmann::json> unsaved_;
};

}  // namespace tindrel::runtime::services
