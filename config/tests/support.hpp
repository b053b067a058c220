// Helpers shared by the configuration tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tindrel/config/asset_lookup.hpp"

namespace tindrel::testing {

// Copies the characters as bytes, zero bytes included, since string_view carries its own length.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Binary mode reads the file unchanged, with no line-ending translation; nullopt is returned only
// when the file cannot be opened.
inline std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bytes that do not compress, so that streams span many 4096-byte buffers.
inline std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out(size);
  // This is an xorshift generator with shifts 13, 17 and 5. OR-ing in 1 keeps the state nonzero,
  // since a zero state would yield only zeros. Equal seeds give equal bytes.
  std::uint32_t x = seed | 1u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// The result is the eight PNG signature bytes followed by size noise bytes, so it is size + 8
// long.
inline std::vector<std::uint8_t> png_like(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out = bytes_of("\x89PNG\r\n\x1a\n");
  const auto rest = noise(size, seed);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

class RecordingLog final : public config::LogSink {
 public:
  // write is const in the interface, so lines is mutable to let a const sink record; each entry
  // keeps the level and its own copy of the line.
  void write(config::LogLevel level, std::string_view line) const override { lines.emplace_back(level, line); }
  std::size_t count(config::LogLevel level) const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.first == level;
    return n;
  }
  mutable std::vector<std::pair<config::LogLevel, std::string>> lines;
};

}  // namespace tindrel::testing

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>

namespace tindrel::testing {

// Every regular file below `dir`, keyed by "/" and its path below `dir`.
inline void list_files(const std::string& dir, const std::string& prefix,
                       std::map<std::string, std::string>& out) {
  struct DirCloser {
    void operator()(GDir* d) const noexcept { g_dir_close(d); }
  };
  struct Free {
    void operator()(gchar* p) const noexcept { g_free(p); }
  };
  // The deleters close the directory and free each built path on every exit. A directory that
  // cannot be opened leaves out unchanged.
  std::unique_ptr<GDir, DirCloser> handle(g_dir_open(dir.c_str(), 0, nullptr));
  if (!handle) return;
  // Subdirectories recurse with an extended prefix, so keys read like /assets/x.js. Other file
  // kinds are skipped.
  while (const char* name = g_dir_read_name(handle.get())) {
    std::unique_ptr<gchar, Free> full(g_build_filename(dir.c_str(), name, nullptr));
    if (g_file_test(full.get(), G_FILE_TEST_IS_DIR)) {
      list_files(full.get(), prefix + "/" + name, out);
    } else if (g_file_test(full.get(), G_FILE_TEST_IS_REGULAR)) {
      out.emplace(prefix + "/" + name, full.get());
    }
  }
}

inline std::map<std::string, std::string> page_build_files() {
  std::map<std::string, std::string> files;
  list_files(TINDREL_DIST_DIR, "", files);
  return files;
}

}  // namespace tindrel::testing
