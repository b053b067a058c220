// The key-value store service: JSON stores kept in files of the application
// data directory, opened by name and known to the page by a numeric handle.
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "services/arguments.hpp"
#include "services/file_io.hpp"
#include "services/path_scope.hpp"
#include "services/store_file.hpp"
#include "services/store_service.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {

namespace services {

namespace {

using Handle = std::int64_t;

// One open store and the file it belongs to. The file on disk is the truth:
// another program on the same library, or a restored backup, may change it at
// any time, so it is read again whenever it changed since it was last read or
// written.
struct OpenStore {
  std::string file;
  // One change or save at a time, so saves land in order; timed, so that the
  // save at exit does not wait for a command without end.
  std::timed_mutex mutex;
  StoreState state;
  // The file when it was last read or written; none when it must be read again.
  std::optional<FileStamp> stamp;
  // Why the file, there but holding no JSON object, could not be read: it is
  // kept aside before the first save writes over it.
  std::optional<std::string> unreadable;
  // Counts the unreadable files found, so that the page tells of each one.
  std::uint64_t unreadable_found = 0;
  // Whether a folder that takes no locks was already reported.
  bool told_no_lock = false;
};

// A store file's contents; empty, with the reason, when it holds no JSON object.
struct StoreRead {
  StoreData data;
  std::optional<std::string> unreadable;
};

Result<StoreRead> read_store(const std::string& file) {
  gchar* raw = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(file.c_str(), &raw, &length, &raw_error)) {
    const GErrorPtr error(raw_error);
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return StoreRead{};
    return config::fail(Error{"Cannot read the store file \"" + file + "\": " + error->message});
  }
  const GCharPtr text(raw);
  auto data = StoreData::parse({text.get(), length});
  if (!data) return StoreRead{.data = StoreData{}, .unreadable = data.error().message};
  return StoreRead{.data = std::move(*data), .unreadable = std::nullopt};
}

// Reads the file into the store, noted with `stamp`, taken before reading: a
// change in between is read at the next look.
Result<Written> read_into(OpenStore& store, const FileStamp& stamp) {
  auto read = read_store(store.file);
  if (!read) return config::fail(read.error());
  store.state.file_read(std::move(read->data));
  if (read->unreadable) ++store.unreadable_found;
  store.unreadable = std::move(read->unreadable);
  store.stamp = stamp;
  return Written{};
}

// Reads the file again when it is not as it was last read or written.
Result<Written> refresh(OpenStore& store) {
  auto now = stamp_of(store.file);
  if (!now) return config::fail(now.error());
  if (store.stamp == *now) return Written{};
  return read_into(store, *now);
}

using Clock = std::chrono::steady_clock;

// A descriptor of a folder held under an exclusive lock while it lives: the
// programs on one library take turns reading their store file again, writing
// it and noting what they wrote, so that no write slips in between unnoticed.
class FolderLock {
 public:
  // Tries again in short pauses until `deadline`: a program stopped half way
  // through a save holds the lock for as long as it stays stopped. A folder
  // that cannot be opened or takes no locks (some network file systems) is
  // written without one, and `unlocked` says why.
  FolderLock(const std::string& folder, Clock::time_point deadline)
      : fd_(g_open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)) {
    constexpr auto pause = std::chrono::milliseconds(20);
    if (fd_ < 0) {
      unlocked_ = g_strerror(errno);
      return;
    }
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        unlocked_ = g_strerror(errno);
        return;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        busy_ = true;
        return;
      }
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // also lets go of the lock
  }

  // Whether another program still held the lock at the deadline.
  bool busy() const noexcept { return busy_; }
  // Why the folder could not be locked at all, when it could not.
  const std::optional<std::string>& unlocked() const noexcept { return unlocked_; }

 private:
  int fd_;
  bool busy_ = false;
  std::optional<std::string> unlocked_;
};

std::string duration_text(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

std::string time_stamp() {
  const GLibPtr<GDateTime, g_date_time_unref> now(g_date_time_new_now_local());
  const GCharPtr text(g_date_time_format(now.get(), "%Y%m%d-%H%M%S"));
  return text.get();
}

// Moves the damaged file aside under a free name and says so on stderr;
// answers that name, or nothing when the file had gone meanwhile.
Result<std::optional<std::string>> keep_aside(const std::string& file) {
  const std::string stamp = time_stamp();
  std::string aside = unreadable_name(file, stamp);
  for (int n = 2; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS); ++n) {
    aside = unreadable_name(file, stamp + "-" + std::to_string(n));
  }
  if (g_rename(file.c_str(), aside.c_str()) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT) return std::optional<std::string>();  // nothing left to keep
    return config::fail(Error{"Cannot keep the unreadable store file \"" + file + "\" aside, so it was not written over: " +
                              g_strerror(error_number)});
  }
  g_printerr("Tindrel Studio: the store file \"%s\" was not readable as JSON and has been kept as \"%s\"\n",
             file.c_str(), aside.c_str());
  return std::optional(aside);
}

std::string parent_of(const std::string& path) {
  const GCharPtr parent(g_path_get_dirname(path.c_str()));
  return parent.get();
}

// Makes the folder and any missing folders above it. Each new folder's entry is
// flushed in its parent: without that a crash could take the folder, and the
// file saved into it, away again.
Result<Written> make_folder(const std::string& folder) {
  std::vector<std::string> missing;
  for (std::string f = folder; !g_file_test(f.c_str(), G_FILE_TEST_EXISTS); f = parent_of(f)) missing.push_back(f);
  if (missing.empty()) return Written{};
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return config::fail(Error{"Cannot create the folder \"" + folder + "\": " + g_strerror(errno)});
  }
  for (const std::string& made : missing) {
    const std::string parent = parent_of(made);
    const int fd = g_open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    const int error_number = errno;
    if (fd >= 0) ::close(fd);
    if (!flushed) return config::fail(Error{"Cannot flush the folder \"" + parent + "\": " + g_strerror(error_number)});
  }
  return Written{};
}

// The folder a write of the store file goes to: a store file that is a symbolic
// link is written in its target's folder.
std::string write_folder(const std::string& file) { return parent_of(canonical_path(file)); }

// The codes that begin the failures a page acts on: a change made from a value
// that has changed since, and a folder another program holds too long.
constexpr std::string_view conflict_code = "store-conflict: ";
constexpr std::string_view busy_code = "store-busy: ";

// "... "<key>", "<key>" were read": the keys changed since they were read.
std::string changed_text(const std::string& file, const std::vector<std::string>& keys) {
  std::string names;
  for (const std::string& key : keys) names += (names.empty() ? "\"" : ", \"") + key + "\"";
  return "The store file \"" + file + "\" was changed by another program since " + names +
         (keys.size() == 1 ? " was" : " were") + " read";
}

// What a save does with a value set over one another program has changed since:
// a command refuses the whole save; the save at exit leaves those keys to the
// other program and writes the rest.
enum class OnConflict { refuse, leave };

struct Saved {
  std::optional<std::string> kept_aside;  // where an unreadable file was moved before the write
  std::vector<std::string> left;          // the keys left as another program wrote them
};

// How a save goes: how long it waits for the folder, and what it does once it
// has read the file under the folder's lock, right before it writes (only ever
// set by tests: to make a save outlast a close, or another program's file land
// in the middle of a write).
struct SaveTiming {
  std::chrono::milliseconds lock_wait;
  std::function<void()> before_write;
};

// A file-sync tool or an editor may put its own file in place without the
// folder's lock; a write that finds the file changed under it starts again
// from the file as it now is, this often at most.
constexpr int write_attempts = 3;

// Writes the file's contents read afresh under the folder's lock, taken by
// `deadline`, with the unsaved keys on top. Nothing is written unless every
// value set over one of the file's values still stands on that value.
Result<Saved> write_store(OpenStore& store, Clock::time_point deadline, const SaveTiming& timing,
                          OnConflict on_conflict) {
  if (auto made = make_folder(parent_of(store.file)); !made) return config::fail(made.error());
  // Through a symbolic link to the file it names, so the link stays a link.
  const std::string target = canonical_path(store.file);
  const FolderLock lock(parent_of(target), deadline);
  if (lock.busy()) {
    return config::fail(Error{std::string(busy_code) + "Cannot save the store file \"" + store.file +
                              "\": it is in use by another program (its folder stayed locked for " +
                              duration_text(timing.lock_wait) + ")"});
  }
  if (lock.unlocked() && !std::exchange(store.told_no_lock, true)) {
    g_printerr("Tindrel Studio: the folder of the store file \"%s\" cannot be locked (%s); it is saved without the "
               "lock, so a program that writes it at the same moment may go unnoticed\n",
               store.file.c_str(), lock.unlocked()->c_str());
  }
  Saved saved{.kept_aside = std::nullopt, .left = {}};
  for (int attempt = 1;; ++attempt) {
    if (auto fresh = refresh(store); !fresh) return config::fail(fresh.error());
    const std::vector<std::string> conflicts = store.state.conflicts();
    if (!conflicts.empty()) {
      if (on_conflict == OnConflict::refuse) {
        return config::fail(Error{std::string(conflict_code) + changed_text(store.file, conflicts)});
      }
      for (const std::string& key : conflicts) store.state.drop(key);
      saved.left.insert(saved.left.end(), conflicts.begin(), conflicts.end());
    }
    if (!store.state.has_unsaved()) return saved;
    if (store.unreadable) {
      auto kept = keep_aside(target);
      if (!kept) return config::fail(kept.error());
      saved.kept_aside = std::move(*kept);
      store.unreadable.reset();
      store.stamp = FileStamp{};
    }
    StoreData content = store.state.to_write();
    if (timing.before_write && attempt == 1) timing.before_write();
    const auto write = [&content](const std::function<bool(std::string_view)>& put) {
      struct Forward final : TextSink {
        const std::function<bool(std::string_view)>& put;
        explicit Forward(const std::function<bool(std::string_view)>& to) : put(to) {}
        bool take(std::string_view piece) override { return put(piece); }
      } forward(put);
      return content.write(forward);
    };
    // The file in place must still be the one just read: a file put there
    // meanwhile is read, and the change made again on it, before writing.
    const auto still_current = [&store] {
      auto now = stamp_of(store.file);
      return now && store.stamp == *now;
    };
    auto replaced = replace_file_checked(target, write, still_current);
    if (!replaced) {
      // The file holds what it held before or, when only its folder's flush
      // failed, what was written: read it again at the next look.
      store.stamp.reset();
      return config::fail(replaced.error());
    }
    if (!replaced->superseded) {
      store.state.written(std::move(content));
      store.stamp = replaced->written;
      return saved;
    }
    if (attempt == write_attempts) {
      return config::fail(Error{std::string(conflict_code) + "The store file \"" + store.file +
                                "\" kept being replaced by another program while it was written"});
    }
  }
}

// A save that fails leaves nothing unsaved: the store reads as its file again,
// and nothing the page was told failed is written at exit after all.
Result<Saved> save_store(OpenStore& store, Clock::time_point deadline, const SaveTiming& timing,
                         OnConflict on_conflict) {
  auto saved = write_store(store, deadline, timing, on_conflict);
  if (!saved) store.state.drop_unsaved();
  return saved;
}

// Removes the temporary files that writes killed half way left in the folder
// the store file is written in. Only under the folder's lock, so that no write
// of a program on the same library is under way; while another program holds
// it, they stay for a later start.
void remove_write_leftovers(const std::string& file) {
  const std::string folder = write_folder(file);
  const FolderLock lock(folder, Clock::now());
  if (lock.busy()) return;
  GDir* raw = g_dir_open(folder.c_str(), 0, nullptr);
  if (raw == nullptr) return;
  const GDirPtr dir(raw);
  while (const char* name = g_dir_read_name(dir.get())) {
    if (!is_write_leftover_name(name)) continue;
    const GCharPtr path(g_build_filename(folder.c_str(), name, nullptr));
    GStatBuf info{};
    if (g_lstat(path.get(), &info) == 0 && S_ISREG(info.st_mode)) g_unlink(path.get());
  }
}

// The answer's third element: the value's version, and what the page is told
// of a file there that holds no JSON object (which reads as empty).
nlohmann::json value_info(const OpenStore& store, StoreState::Version version, bool unchanged) {
  nlohmann::json info{{"version", version}};
  if (unchanged) info["unchanged"] = true;
  if (store.unreadable) {
    info["unreadable"] = store.file;
    info["reason"] = *store.unreadable;
    info["unreadableSince"] = store.unreadable_found;
  }
  return info;
}

std::shared_ptr<const std::string> shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// An optional version argument; fails when it is there but not a version.
Result<std::optional<StoreState::Version>> version_argument(const nlohmann::json& args, std::string_view command,
                                                             std::string_view name) {
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return std::optional<StoreState::Version>();
  if (!found->is_number_unsigned()) {
    return config::fail(Error{std::string(command) + ": the argument \"" + std::string(name) + "\" is not a version"});
  }
  return std::optional(found->get<StoreState::Version>());
}

// The value argument of store_set as canonical JSON text: checked against the
// value the key holds when the bridge kept it as text, written out when it was
// parsed.
Result<JsonText> value_text(CommandRequest& request, const JsonText& held) {
  if (const auto large = request.large_args.find("value"); large != request.large_args.end()) {
    auto canonical = canonical_value(large->second, held ? std::string_view(*held) : std::string_view(), 1);
    if (!canonical) return config::fail(Error{"the arguments of the command store_set are " + canonical.error().message});
    std::string{}.swap(large->second);
    return shared_text(std::move(*canonical));
  }
  if (const auto value = argument(request.args, "store_set", "value"); !value) return config::fail(value.error());
  return shared_text(request.args["value"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

class StoreService final : public NativeService {
 public:
  explicit StoreService(SaveTiming timing) : timing_(timing) {}

  config::Service kind() const noexcept override { return config::Service::store; }
  void attach(App& app) override { app_ = &app; }

  void handle(CommandRequest request, Responder respond) override {
    const auto& command = request.command;
    if (command == "store_load") return respond(load(request.args));
    if (command == "store_get") return respond(get(request.args));
    if (command == "store_set") return respond(set(request));
    if (command == "store_save") return respond(save(request.args));
    respond(Reply::fail(unknown_command("key-value store", command)));
  }

  void on_exit() override {
    std::map<Handle, std::shared_ptr<OpenStore>> stores;
    {
      const std::lock_guard lock(mutex_);
      stores = by_handle_;
    }
    // Only what is not written yet: a store that was only read leaves its
    // file, or its missing file, as another program may have left it. All
    // stores together wait at most one lock wait.
    const auto deadline = Clock::now() + timing_.lock_wait;
    for (const auto& [handle, store] : stores) {
      std::unique_lock lock(store->mutex, deadline);
      if (!lock.owns_lock()) {
        g_printerr("Tindrel Studio: the store file \"%s\" was not written at exit: a command on it was still under way\n",
                   store->file.c_str());
        continue;
      }
      if (!store->state.has_unsaved()) continue;
      const auto saved = save_store(*store, deadline, timing_, OnConflict::leave);
      if (!saved) {
        g_printerr("Tindrel Studio: %s\n", saved.error().message.c_str());
      } else if (!saved->left.empty()) {
        g_printerr("Tindrel Studio: %s; what this program set there was not written\n",
                   changed_text(store->file, saved->left).c_str());
      }
    }
  }

 private:
  Reply load(const nlohmann::json& args) {
    const auto name = text_argument(args, "store_load", "path");
    if (!name) return Reply::fail(name.error().message);
    const auto checked = checked_store_name(*name);
    if (!checked) return Reply::fail(checked.error().message);
    if (app_ == nullptr) return Reply::fail("store_load: the application data directory is not known yet");
    const std::string folder = app_->app_data_dir();
    const GCharPtr file(g_canonicalize_filename(checked->c_str(), folder.c_str()));

    const std::lock_guard lock(mutex_);
    if (const auto open = by_file_.find(file.get()); open != by_file_.end()) return Reply::of(open->second);
    auto store = std::make_shared<OpenStore>();
    store->file = file.get();
    remove_write_leftovers(store->file);
    if (auto read = refresh(*store); !read) return Reply::fail(read.error().message);
    const Handle handle = next_handle_++;
    by_file_.emplace(store->file, handle);
    by_handle_.emplace(handle, std::move(store));
    return Reply::of(handle);
  }

  // [value, exists, info]; the value is left out when the page already holds
  // its version, and otherwise answered from the text the store keeps.
  Reply get(const nlohmann::json& args) {
    auto store = find(args, "store_get");
    if (!store) return Reply::fail(store.error().message);
    const auto key = text_argument(args, "store_get", "key");
    if (!key) return Reply::fail(key.error().message);
    const auto known = version_argument(args, "store_get", "known");
    if (!known) return Reply::fail(known.error().message);
    OpenStore& open = **store;
    const std::lock_guard lock(open.mutex);
    if (auto fresh = refresh(open); !fresh) return Reply::fail(fresh.error().message);
    const StoreState::Value value = open.state.get(*key);
    const bool unchanged = *known == value.version;
    const std::string rest = std::string(value.text ? ",true," : ",false,") +
                             value_info(open, value.version, unchanged).dump(-1, ' ', false,
                                                                             nlohmann::json::error_handler_t::replace) +
                             "]";
    if (unchanged || !value.text) return Reply::of_json_text("[null" + rest);
    return Reply::of_json_pieces({shared_text("["), value.text, shared_text(rest)});
  }

  Reply set(CommandRequest& request) {
    auto store = find(request.args, "store_set");
    if (!store) return Reply::fail(store.error().message);
    const auto key = text_argument(request.args, "store_set", "key");
    if (!key) return Reply::fail(key.error().message);
    const auto read_at = version_argument(request.args, "store_set", "version");
    if (!read_at) return Reply::fail(read_at.error().message);
    OpenStore& open = **store;
    const std::lock_guard lock(open.mutex);
    // Compared with the file as it is now: a value equal to it is nothing to
    // write, and one made from a value since changed is refused at once.
    if (auto fresh = refresh(open); !fresh) return Reply::fail(fresh.error().message);
    auto value = value_text(request, open.state.get(*key).text);
    if (!value) return Reply::fail(value.error().message);
    const auto version = open.state.set(*key, std::move(*value), *read_at);
    if (!version) {
      // Nothing of a refused change is written, not even what it set before.
      open.state.drop_unsaved();
      return Reply::fail(std::string(conflict_code) + changed_text(open.file, {*key}));
    }
    return Reply::of(nlohmann::json{{"version", *version}});
  }

  Reply save(const nlohmann::json& args) {
    auto store = find(args, "store_save");
    if (!store) return Reply::fail(store.error().message);
    const std::lock_guard lock((*store)->mutex);
    const auto saved = save_store(**store, Clock::now() + timing_.lock_wait, timing_, OnConflict::refuse);
    if (!saved) return Reply::fail(saved.error().message);
    if (saved->kept_aside) return Reply::of(nlohmann::json{{"keptAside", *saved->kept_aside}});
    return Reply::none();
  }

  Result<std::shared_ptr<OpenStore>> find(const nlohmann::json& args, std::string_view command) {
    const auto handle = integer_argument(args, command, "rid");
    if (!handle) return config::fail(handle.error());
    const std::lock_guard lock(mutex_);
    const auto found = by_handle_.find(*handle);
    if (found == by_handle_.end()) {
      return config::fail(Error{std::string(command) + ": no store is open under the handle " + std::to_string(*handle)});
    }
    return found->second;
  }

  SaveTiming timing_;
  App* app_ = nullptr;
  std::mutex mutex_;  // guards the two maps and the handle counter
  std::map<std::string, Handle> by_file_;
  std::map<Handle, std::shared_ptr<OpenStore>> by_handle_;
  Handle next_handle_ = 1;
};

}  // namespace

ServicePtr make_store_service(std::chrono::milliseconds lock_wait, std::function<void()> before_write) {
  return std::make_unique<StoreService>(SaveTiming{.lock_wait = lock_wait, .before_write = std::move(before_write)});
}

}  // namespace services

ServicePtr make_store_service() {
  // Tests make a save outlast a close with this; it is never set otherwise.
  std::function<void()> pause;
  if (const char* ms = g_getenv("TINDREL_TEST_SAVE_DELAY_MS")) {
    pause = [wait = std::chrono::milliseconds(g_ascii_strtoull(ms, nullptr, 10))] { std::this_thread::sleep_for(wait); };
  }
  return services::make_store_service(services::store_lock_wait, std::move(pause));
}

}  // namespace tindrel::runtime
