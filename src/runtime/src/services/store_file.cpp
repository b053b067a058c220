#include "services/store_file.hpp"

#include <algorithm>

#include <glib.h>

#include "services/bounded_json.hpp"
#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

Result<StoreData> StoreData::parse(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed) return config::fail(parsed.error());
  if (!parsed->is_object()) return config::fail(Error{"not a JSON object"});
  StoreData data;
  data.object_ = std::move(*parsed);
  return data;
}

const nlohmann::json* StoreData::find(const std::string& key) const {
  const auto found = object_.find(key);
  return found == object_.end() ? nullptr : &*found;
}

void StoreData::set(const std::string& key, nlohmann::json value) { object_[key] = std::move(value); }

std::vector<std::string> StoreData::changed_since(const StoreData& before) const {
  std::vector<std::string> changed;
  for (const auto& [key, value] : object_.items()) {
    const nlohmann::json* old = before.find(key);
    if (old == nullptr || *old != value) changed.push_back(key);
  }
  for (const auto& [key, value] : before.object_.items()) {
    if (find(key) == nullptr) changed.push_back(key);
  }
  return changed;
}

std::string StoreData::text() const {
  // Texts that are not valid UTF-8 are written with replacement characters
  // rather than failing the whole save.
  return object_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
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
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") return refuse("leaves the application data directory with \"..\"");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const GCharPtr base(g_path_get_basename(text.c_str()));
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

const nlohmann::json* StoreState::get(const std::string& key) {
  if (const auto found = unsaved_.find(key); found != unsaved_.end()) {
    // A value made from this answer is made from the version the unsaved one was.
    if (found->second.read_at) {
      handed_out_.insert_or_assign(key, *found->second.read_at);
    } else {
      handed_out_.erase(key);
    }
    return &found->second.value;
  }
  handed_out_.insert_or_assign(key, version_of(key));
  return on_disk_.find(key);
}

bool StoreState::set(const std::string& key, nlohmann::json value) {
  std::optional<Version> read_at;
  if (const auto handed = handed_out_.find(key); handed != handed_out_.end()) {
    if (handed->second != version_of(key)) return false;
    read_at = handed->second;
  }
  const nlohmann::json* stored = on_disk_.find(key);
  if (stored != nullptr && *stored == value) {
    unsaved_.erase(key);
  } else {
    unsaved_.insert_or_assign(key, Unsaved{std::move(value), read_at});
  }
  return true;
}

std::vector<std::string> StoreState::conflicts() const {
  std::vector<std::string> keys;
  for (const auto& [key, unsaved] : unsaved_) {
    if (unsaved.read_at && *unsaved.read_at != version_of(key)) keys.push_back(key);
  }
  return keys;
}

void StoreState::file_read(StoreData on_disk) {
  for (const std::string& key : on_disk.changed_since(on_disk_)) versions_.insert_or_assign(key, ++last_version_);
  on_disk_ = std::move(on_disk);
}

std::string StoreState::text_to_write() {
  // Moved rather than copied: a library of hundreds of megabytes is not held twice.
  for (auto& [key, unsaved] : unsaved_) on_disk_.set(key, std::move(unsaved.value));
  unsaved_.clear();
  return on_disk_.text();
}

StoreState::Version StoreState::version_of(const std::string& key) const {
  const auto found = versions_.find(key);
  return found == versions_.end() ? 0 : found->second;
}

}  // namespace tindrel::runtime::services
