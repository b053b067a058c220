/*
 * Keeps a store's keys and their canonical JSON texts in a sorted map, parses a file's text into
 * that map and writes it back as an indented object, and checks the file names and temporary names
 * a store uses. StoreState puts unsaved values over the last read or written StoreData and numbers
 * each value change from the one counter `last_version_`, so a version from a set and one from a
 * file read never match by chance. Callers go through file_read after each read, get and set for
 * commands, conflicts before a save, to_write for the content, and written once it is on disk.
 */
#include "services/store_file.hpp"

#include <algorithm>

#include <glib.h>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

Result<StoreData> StoreData::parse(std::string_view text) {
  if (auto checked = check_json(text); !checked) return config::fail(checked.error());
  auto members = record_members(text);
  if (!members) return config::fail(members.error());
  StoreData data;
  // Each value becomes its own shared, immutable text, so copies of the data share the texts
  // instead of duplicating them.
  for (auto& [key, value] : *members) data.set(key, std::make_shared<const std::string>(std::move(value)));
  return data;
}

JsonText StoreData::find(const std::string& key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? nullptr : found->second;
}

std::vector<std::string> StoreData::changed_since(const StoreData& before) const {
  std::vector<std::string> changed;
  for (const auto& [key, value] : values_) {
    const JsonText old = before.find(key);
    // The pointer check comes first: a text shared with `before` is unchanged without comparing
    // its characters.
    if (old == nullptr || (old != value && *old != *value)) changed.push_back(key);
  }
  for (const auto& [key, value] : before.values_) {
    if (!values_.contains(key)) changed.push_back(key);
  }
  return changed;
}

// Stops at the first piece the sink refuses and answers false; an empty store is written as "{}".
bool StoreData::write(TextSink& out) const {
  if (values_.empty()) return out.take("{}");
  std::string_view before = "{\n  ";
  for (const auto& [key, value] : values_) {
    if (!out.take(before) || !out.take(json_string(key)) || !out.take(": ") || !write_indented(*value, 1, out)) {
      return false;
    }
    before = ",\n  ";
  }
  return out.take("\n}");
}

std::string StoreData::text() const {
  StringSink collected;
  write(collected);
  return std::move(collected.text);
}

Result<std::string> checked_store_name(std::string_view name) {
  const std::string text(name);
  const auto refuse = [&](std::string_view why) {
    return config::fail(Error{"The store path \"" + text + "\" " + std::string(why)});
  };
  if (text.empty()) return refuse("is empty");
  if (text.find('\0') != std::string::npos) return refuse("holds a NUL character");
  if (g_path_is_absolute(text.c_str())) {
    return refuse("is absolute; a store path is relative to the application data directory");
  }
  if (text.back() == '/') return refuse("names a folder, not a file");
  std::string_view rest = name;
  // Checks each "/"-separated part, so "a/../b" is refused while "a/..b" passes.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") return refuse("leaves the application data directory with \"..\"");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const GCharPtr base(g_path_get_basename(text.c_str()));
  // Catches names such as "notes/." whose last part is ".".
  if (std::string_view(base.get()) == "." ) return refuse("names a folder, not a file");
  return text;
}

std::string unreadable_name(std::string_view file, std::string_view stamp) {
  return std::string(file) + ".unreadable-" + std::string(stamp);
}

bool is_write_leftover_name(std::string_view name) {
  constexpr std::string_view prefix = ".tindrel-write-";
  constexpr std::size_t random_letters = 6;
  if (!name.starts_with(prefix) || name.size() != prefix.size() + random_letters) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return g_ascii_isalnum(c) != 0; });
}

StoreState::Value StoreState::get(const std::string& key) const {
  if (const auto found = unsaved_.find(key); found != unsaved_.end()) return {found->second.text, found->second.version};
  return {on_disk_.find(key), disk_version(key)};
}

std::optional<StoreState::Version> StoreState::set(const std::string& key, JsonText value,
                                                   std::optional<Version> read_at) {
  const Value now = get(key);
  if (read_at && *read_at != now.version) return std::nullopt;
  // Reaching the next branch therefore means the key has an unsaved entry, because without one
  // `now.text` is the stored text and an equal value returns here.
  if (now.text && *now.text == *value) return now.version;
  const JsonText stored = on_disk_.find(key);
  const auto unsaved = unsaved_.find(key);
  if (stored && *stored == *value) {
    // Back to the file's value: nothing left to write.
    unsaved_.erase(unsaved);
    return disk_version(key);
  }
  std::optional<Version> over;
  // A checked set over an unsaved value keeps the file version the first checked set was made
  // over. For example, the key is at disk version 0, set(k, v, 0) records over 0, then a read that
  // changes k gives disk version 5, and conflicts() reports k. A set without `read_at` records no
  // base at all.
  if (read_at) over = unsaved == unsaved_.end() ? disk_version(key) : unsaved->second.over;
  unsaved_.insert_or_assign(key, Unsaved{.text = std::move(value), .version = ++last_version_, .over = over});
  return last_version_;
}

std::vector<std::string> StoreState::conflicts() const {
  std::vector<std::string> keys;
  for (const auto& [key, unsaved] : unsaved_) {
    if (unsaved.over && *unsaved.over != disk_version(key)) keys.push_back(key);
  }
  return keys;
}

void StoreState::file_read(StoreData on_disk) {
  // Removed keys are counted too, so a key deleted in the file gets a new version.
  for (const std::string& key : on_disk.changed_since(on_disk_)) disk_versions_.insert_or_assign(key, ++last_version_);
  on_disk_ = std::move(on_disk);
}

StoreData StoreState::to_write() const {
  StoreData merged = on_disk_;
  for (const auto& [key, unsaved] : unsaved_) merged.set(key, unsaved.text);
  return merged;
}

void StoreState::written(StoreData written) {
  // A page that holds the version a set answered still sees that value as unchanged after the
  // save.
  for (const auto& [key, unsaved] : unsaved_) disk_versions_.insert_or_assign(key, unsaved.version);
  unsaved_.clear();
  on_disk_ = std::move(written);
}

StoreState::Version StoreState::disk_version(const std::string& key) const {
  const auto found = disk_versions_.find(key);
  return found == disk_versions_.end() ? 0 : found->second;
}

}  // namespace tindrel::runtime::services
