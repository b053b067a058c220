// Whole-file reading with a size limit, and replacing a file's contents so that
// readers only ever see the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;
using Written = std::monostate;

// A folder held open, so that files are written into it by name relative to
// it: swapping the folder for a symbolic link after it was opened redirects
// nothing.
class OpenFolder {
 public:
  // Opens the folder `path`, which the caller has resolved, following no
  // symbolic link on its way: a folder on the path swapped for a link since
  // the caller resolved it makes this fail rather than open where it points.
  static Result<OpenFolder> of(const std::string& path);
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&&) = delete;
  ~OpenFolder();

  // Writes `bytes` to a new ".tindrel-write-*" file in the folder, flushes it
  // to disk, renames it over `name` and flushes the folder, so that a crash at
  // any moment leaves the old file or the new one whole. An existing file's
  // permissions are kept; a symbolic link in its place is replaced, not
  // followed. Fails, naming the file, when any step fails, the folder's flush
  // included; nothing but the renamed file is left behind.
  Result<Written> replace(const std::string& name, std::span<const std::uint8_t> bytes) const;

 private:
  friend Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);
  OpenFolder(std::string path, int fd) noexcept : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// Replaces the file `path` (already resolved) through its folder, opened once
// as OpenFolder::of opens it.
Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole content of the regular file `path` (already resolved); fails
// without reading it when it holds more than `limit` bytes. Like OpenFolder::of,
// follows no symbolic link, the file's own name included, so it reads the
// file that was at the resolved path and nothing a swapped link points to.
Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit);

}  // namespace tindrel::runtime::services
