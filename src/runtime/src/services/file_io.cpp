#include "services/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glib.h>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

namespace {

// A file descriptor closed on every path out of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Holds `fd` instead, keeping the errno of the call that gave it.
  void reset(int fd) noexcept {
    const int error_number = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    errno = error_number;
  }
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes now and reports the error a delayed write may only show here.
  int close() noexcept { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

Error failure(std::string_view doing, const std::string& path, int error_number) {
  return {"Cannot " + std::string(doing) + " \"" + path + "\": " + g_strerror(error_number)};
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// Filesystems that keep no folder entries of their own to flush say so with
// these; nothing is lost there.
bool nothing_to_flush(int error_number) noexcept {
  return error_number == EINVAL || error_number == ENOTSUP || error_number == ENOSYS;
}

// A new file in the folder under a free ".tindrel-write-*" name, or -1.
int create_temporary(int folder, std::string& name) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".tindrel-write-";
    for (int i = 0; i < 6; ++i) name += letters[g_random_int_range(0, sizeof letters - 1)];
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Opens the folder `path` one name at a time, each relative to the folder
// before it and following no symbolic link: what is opened is the folder that
// was at that path as each name was looked up, never one that a link swapped
// in meanwhile points to. The folders on the way are opened only to look up
// the next name; the last one with `flags`. -1, with errno set, when a name
// is missing or is no folder, a link included.
int open_folder_following_no_link(const std::string& path, int flags) {
  const GStrvPtr split(g_strsplit(path.c_str(), G_DIR_SEPARATOR_S, -1));
  std::vector<const char*> names;
  for (gchar** name = split.get(); *name != nullptr; ++name) {
    if (**name != '\0' && std::string_view(*name) != ".") names.push_back(*name);
  }
  const char* start = g_path_is_absolute(path.c_str()) ? G_DIR_SEPARATOR_S : ".";
  Descriptor folder(::open(start, (names.empty() ? flags : O_PATH) | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i < names.size() && folder.valid(); ++i) {
    const int name_flags = i + 1 == names.size() ? flags : O_PATH;
    folder.reset(::openat(folder.get(), names[i], name_flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return folder.release();
}

FileStamp stamp_from(const struct stat& info) {
  constexpr std::int64_t ns = 1'000'000'000;
  return FileStamp{.exists = true,
                   .device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .size = static_cast<std::int64_t>(info.st_size),
                   .modified_ns = info.st_mtim.tv_sec * ns + info.st_mtim.tv_nsec,
                   .changed_ns = info.st_ctim.tv_sec * ns + info.st_ctim.tv_nsec};
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<OpenFolder> OpenFolder::of(const std::string& path) {
  const int fd = open_folder_following_no_link(path, O_RDONLY);
  if (fd < 0) return config::fail(failure("open the folder", path, errno));
  return OpenFolder(path, fd);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Written> OpenFolder::replace(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const auto write = [bytes](const std::function<bool(std::string_view)>& put) {
    return put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  auto replaced = replace_checked(name, write, [] { return true; });
  if (!replaced) return config::fail(replaced.error());
  return Written{};
}

Result<Replaced> OpenFolder::replace_checked(const std::string& name, const ContentWriter& write,
                                             const std::function<bool()>& still_current) const {
  const GCharPtr joined(g_build_filename(path_.c_str(), name.c_str(), nullptr));
  const std::string path(joined.get());

  struct stat existing {};
  // A symbolic link in the file's place is replaced, not followed.
  const bool exists = ::fstatat(fd_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  const bool keeps_mode = exists && !S_ISLNK(existing.st_mode);
  if (keeps_mode && !S_ISREG(existing.st_mode)) return config::fail(Error{"Cannot write \"" + path + "\": it is not a file"});

  std::string temp;
  Descriptor fd(create_temporary(fd_, temp));
  if (!fd.valid()) return config::fail(failure("write", path, errno));

  int error_number = 0;
  if (keeps_mode && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) error_number = errno;
  const auto put = [&fd, &error_number](std::string_view piece) {
    if (write_all(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()))) return true;
    error_number = errno;
    return false;
  };
  if (error_number == 0 && !write(put) && error_number == 0) error_number = EIO;
  if (error_number == 0 && ::fsync(fd.get()) != 0) error_number = errno;
  const bool superseded = error_number == 0 && !still_current();
  if (error_number == 0 && !superseded && ::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) error_number = errno;
  // Taken from the file itself after the rename, which changes its times.
  struct stat written {};
  if (error_number == 0 && !superseded && ::fstat(fd.get(), &written) != 0) error_number = errno;
  if (fd.close() != 0 && error_number == 0) error_number = errno;
  if (error_number != 0 || superseded) {
    ::unlinkat(fd_, temp.c_str(), 0);
    if (superseded) return Replaced{.superseded = true, .written = {}};
    return config::fail(failure("write", path, error_number));
  }
  // The rename is only durable once the folder's entry is on disk too.
  if (::fsync(fd_) != 0 && !nothing_to_flush(errno)) {
    return config::fail(Error{"Cannot write \"" + path + "\" durably: its folder could not be flushed to disk: " +
                              g_strerror(errno)});
  }
  return Replaced{.superseded = false, .written = stamp_from(written)};
}

Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  const GCharPtr folder_path(g_path_get_dirname(path.c_str()));
  const GCharPtr name(g_path_get_basename(path.c_str()));
  const int fd = open_folder_following_no_link(folder_path.get(), O_RDONLY);
  if (fd < 0) return config::fail(failure("write", path, errno));
  return OpenFolder(folder_path.get(), fd).replace(name.get(), bytes);
}

Result<Replaced> replace_file_checked(const std::string& path, const ContentWriter& write,
                                      const std::function<bool()>& still_current) {
  const GCharPtr folder_path(g_path_get_dirname(path.c_str()));
  const GCharPtr name(g_path_get_basename(path.c_str()));
  const int fd = open_folder_following_no_link(folder_path.get(), O_RDONLY);
  if (fd < 0) return config::fail(failure("write", path, errno));
  return OpenFolder(folder_path.get(), fd).replace_checked(name.get(), write, still_current);
}

Result<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT) return FileStamp{};
    return config::fail(failure("read", path, error_number));
  }
  return stamp_from(info);
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit) {
  const GCharPtr folder_path(g_path_get_dirname(path.c_str()));
  const GCharPtr name(g_path_get_basename(path.c_str()));
  const Descriptor folder(open_folder_following_no_link(folder_path.get(), O_PATH));
  if (!folder.valid()) return config::fail(failure("read", path, errno));
  // Not blocking on open keeps a named pipe from stalling the reader.
  Descriptor fd(::openat(folder.get(), name.get(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) return config::fail(failure("read", path, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return config::fail(failure("read", path, errno));
  if (!S_ISREG(info.st_mode)) return config::fail(Error{"Cannot read \"" + path + "\": it is not a file"});
  const auto too_large = [&] {
    return config::fail(Error{"Cannot read \"" + path + "\": the file is larger than the limit of " +
                              size_text(limit)});
  };
  if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large();

  std::vector<std::uint8_t> content(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  for (;;) {
    // A file that grows while it is read is read on up to one byte past the limit.
    if (filled == content.size()) content.resize(std::min(limit + 1, content.size() + 65536));
    if (filled == content.size()) break;
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return config::fail(failure("read", path, errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return too_large();
  content.resize(filled);
  return content;
}

}  // namespace tindrel::runtime::services
