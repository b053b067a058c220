// Whole-file reading with a size limit, and replacing a file's contents so that
// readers only ever see the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;
using Written = std::monostate;

// A file as it was on disk: another writer changes its identity, size or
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

// The stamp of the file at `path`, following links; one that does not exist
// when nothing is there.
Result<FileStamp> stamp_of(const std::string& path);

// Writes a file's content a piece at a time through `put`, which answers false
// once a piece could not be written; answers false when it stopped.
using ContentWriter = std::function<bool(const std::function<bool(std::string_view)>& put)>;

// What a checked replace did: the new file's stamp, taken from the file
// written rather than from its path, where another program's file may already
// have taken its place; or nothing renamed, when the file in place changed
// while the new one was written.
struct Replaced {
  bool superseded = false;
  FileStamp written;
};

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

  // As replace, with the content from `write`; `still_current` is asked right
  // before the rename whether the file in place is still the one the content
  // was made from, and when it is not, the new file is removed unrenamed.
  Result<Replaced> replace_checked(const std::string& name, const ContentWriter& write,
                                   const std::function<bool()>& still_current) const;

 private:
  friend Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);
  friend Result<Replaced> replace_file_checked(const std::string& path, const ContentWriter& write,
                                               const std::function<bool()>& still_current);
Result<Replaced> replace_file_checked(const std::string& path, const ContentWriter& write,
                                      const std::function<bool()>& still_current);
  OpenFolder(std::string path, int fd) noexcept : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// Replaces the file `path` (already resolved) through its folder, opened once
// as OpenFolder::of opens it.
Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);
Result<Replaced> replace_file_checked(const std::string& path, const ContentWriter& write,
                                      const std::function<bool()>& still_current);

// The whole content of the regular file `path` (already resolved); fails
// without reading it when it holds more than `limit` bytes. Like OpenFolder::of,
// follows no symbolic link, the file's own name included, so it reads the
// file that was at the resolved path and nothing a swapped link points to.
Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit);

}  // namespace tindrel::runtime::services
