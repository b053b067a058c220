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

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;

class StoreData {
 public:
  StoreData() = default;
  // The store in a file's text; fails with the reason ("not JSON", "not a JSON
  // object", ...) when the text is no JSON object.
  static Result<StoreData> parse(std::string_view text);

  // The stored value, or nothing when the key does not exist.
  const nlohmann::json* find(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  // The keys whose values differ from those in `before`, added and removed ones included.
  std::vector<std::string> changed_since(const StoreData& before) const;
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
//
// Another program on the same file may write a key between this program's
// store_get and its store_set of a value made from the answer; writing that
// value would lose the other program's change. So each key of the file has a
// version, new whenever the file, read again, gives the key another value; the
// version a store_get handed out goes with the value set after it, and that
// value is only written while the file still holds that version. A key never
// handed out is written without that check.
class StoreState {
 public:
  using Version = std::uint64_t;

  // The value, unsaved values first, or nothing when the key does not exist;
  // notes the version of the file's value that the answer stems from. Valid
  // until the state next changes.
  const nlohmann::json* get(const std::string& key);
  // Refused, changing nothing, when the file's value of the key changed since
  // it was handed out. A value equal to the file's is nothing left to write.
  [[nodiscard]] bool set(const std::string& key, nlohmann::json value);
  bool has_unsaved() const noexcept { return !unsaved_.empty(); }
  // The unsaved keys set over a version the file no longer holds.
  std::vector<std::string> conflicts() const;
  void drop(const std::string& key) { unsaved_.erase(key); }
  void drop_unsaved() { unsaved_.clear(); }

  // The file was read again: the keys set since the last write stay on top,
  // and each key the file changed gets a new version.
  void file_read(StoreData on_disk);
  // The file was read again right after this store's own write, under the
  // lock that kept every other writer out: whether it holds the written values
  // or, when the write failed, the ones before, no key changed its version.
  void own_write_read(StoreData on_disk) { on_disk_ = std::move(on_disk); }
  // Moves the unsaved values into the file's contents and answers their text;
  // nothing is unsaved afterwards.
  std::string text_to_write();

 private:
  struct Unsaved {
    nlohmann::json value;
    std::optional<Version> read_at;  // the version handed out before it was set; none when never
  };
  Version version_of(const std::string& key) const;

  StoreData on_disk_;
  std::map<std::string, Unsaved> unsaved_;
  std::map<std::string, Version> versions_;     // keys never changed by another program are at 0
  std::map<std::string, Version> handed_out_;   // by the last store_get of each key
  Version last_version_ = 0;
};

}  // namespace tindrel::runtime::services
