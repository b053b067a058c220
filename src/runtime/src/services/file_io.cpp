#include "services/file_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <variant>

#include <glib.h>
#include <glib/gstdio.h>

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

// The rename is only durable once the folder's entry is on disk too.
void flush_folder(const std::string& folder) {
  Descriptor dir(g_open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (dir.valid()) ::fsync(dir.get());
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t mebibyte = 1024 * 1024;
  if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  const GCharPtr folder(g_path_get_dirname(path.c_str()));
  const GCharPtr temp_template(g_build_filename(folder.get(), ".tindrel-write-XXXXXX", nullptr));
  std::string temp(temp_template.get());

  struct stat existing {};
  const bool keeps_mode = g_stat(path.c_str(), &existing) == 0;
  if (keeps_mode && !S_ISREG(existing.st_mode)) return config::fail(Error{"Cannot write \"" + path + "\": it is not a file"});

  Descriptor fd(g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0666));
  if (!fd.valid()) return config::fail(failure("write", path, errno));

  int error_number = 0;
  if (keeps_mode && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) error_number = errno;
  if (error_number == 0 && !write_all(fd.get(), bytes)) error_number = errno;
  if (error_number == 0 && ::fsync(fd.get()) != 0) error_number = errno;
  if (fd.close() != 0 && error_number == 0) error_number = errno;
  if (error_number == 0 && g_rename(temp.c_str(), path.c_str()) != 0) error_number = errno;
  if (error_number != 0) {
    g_unlink(temp.c_str());
    return config::fail(failure("write", path, error_number));
  }
  flush_folder(folder.get());
  return Written{};
}

Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit) {
  // Not blocking on open keeps a named pipe from stalling the reader.
  Descriptor fd(g_open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0));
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
