// Whole-file reading with a size limit, and replacing a file's contents so that
// readers only ever see the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;
using Written = std::monostate;

// Writes `bytes` to a new file beside `path`, flushes it to disk, renames it
// over `path` and flushes the folder, so that a crash at any moment leaves the
// old file or the new one whole. An existing file's permissions are kept.
// Nothing is left behind on failure.
Result<Written> replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The whole content of the regular file `path`; fails without reading it when
// it holds more than `limit` bytes.
Result<std::vector<std::uint8_t>> read_file(const std::string& path, std::size_t limit);

}  // namespace tindrel::runtime::services
