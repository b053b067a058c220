// The key-value store's data and its file format: one JSON object whose members
// are the keys, indented by two spaces.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/json_text.hpp"

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;

// The keys of a store and their values, each as canonical JSON text.
class StoreData {
 public:
  StoreData() = default;
  // The store in a file's text; fails with the reason ("not JSON", "not a JSON
  // object", ...) when the text is no JSON object.
  static Result<StoreData> parse(std::string_view text);

  // The stored value, or null when the key does not exist.
  JsonText find(const std::string& key) const;
  void set(const std::string& key, JsonText value) { values_.insert_or_assign(key, std::move(value)); }
  // The keys whose values differ from those in `before`, added and removed ones included.
  std::vector<std::string> changed_since(const StoreData& before) const;
  // Writes the file's text, as one record of the keys indented by two spaces.
  bool write(TextSink& out) const;
  // The file's text at once, for tests and small stores.
  std::string text() const;

 private:
  std::map<std::string, JsonText> values_;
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

// A store as the page sees it: the file's contents as last read or written,
// under the keys set since then and not written yet.
//
// A change reads a key, makes a new value from it and sets that; meanwhile
// another program on the same file, or another caller of this store, may have
// changed the key, and writing the new value would lose their change. So each
// key's value has a version, new whenever the value changes (a set, the file
// read again with another value, a set that is dropped), and a set made from
// a read names the version it was made from: it is refused unless the key
// still has that version, and is only written while the file still holds the
// value it was set over. A set that names no version is written as it is.
class StoreState {
 public:
  using Version = std::uint64_t;

  struct Value {
    JsonText text;  // null when the key does not exist
    Version version;
  };

  // The value, unsaved values first, with its version.
  Value get(const std::string& key) const;
  // Refused, changing nothing, when `read_at` is given and the key's version is
  // no longer that one. Answers the key's version after the set.
  [[nodiscard]] std::optional<Version> set(const std::string& key, JsonText value, std::optional<Version> read_at);
  bool has_unsaved() const noexcept { return !unsaved_.empty(); }
  // The unsaved keys, set from a read, whose value in the file changed since.
  std::vector<std::string> conflicts() const;
  void drop(const std::string& key) { unsaved_.erase(key); }
  void drop_unsaved() { unsaved_.clear(); }

  // The file was read again: the keys set since the last write stay on top,
  // and each key the file changed gets a new version.
  void file_read(StoreData on_disk);
  // The file's contents with the unsaved values on top, as the next write puts them.
  StoreData to_write() const;
  // `written`, made by to_write, is now the file: the unsaved values keep their versions.
  void written(StoreData written);

 private:
  struct Unsaved {
    JsonText text;
    Version version;
    std::optional<Version> over;  // the version of the file's value it was set over, when checked
  };
  Version disk_version(const std::string& key) const;

  StoreData on_disk_;
  std::map<std::string, Unsaved> unsaved_;
  std::map<std::string, Version> disk_versions_;  // keys never changed since the first read are at 0
  Version last_version_ = 0;
};

}  // namespace tindrel::runtime::services
