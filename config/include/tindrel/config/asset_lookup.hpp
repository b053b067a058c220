// From a request path to a page file with its content type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/result.hpp"

namespace tindrel::config {

enum class LogLevel { debug, error };

// Where the lookup's log lines go. The default sends them to GLib's log under
// the domain "Tindrel"; the program installs no handler of its own.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(LogLevel level, std::string_view line) const = 0;
};

const LogSink& glib_log_sink() noexcept;
const LogSink& silent_log_sink() noexcept;

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// Percent-decodes `text`; a "%" without two hex digits after it stays as it is.
std::string percent_decode(std::string_view text);

// Reads `bytes` as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

// The type that the leading bytes show, if they match a known signature.
std::optional<std::string_view> detect_file_type(std::span<const std::uint8_t> head) noexcept;

// The type by the extension table (the text after the last ".", or the whole name).
std::string_view content_type_by_extension(std::string_view name) noexcept;

// The content type for a file served under `name` with body `body`.
std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> body) noexcept;

// Looks `path` up as it is, then with ".html" and with "/index.html" appended, and
// last the root "/index.html"; fails only when none of them is in the table.
Result<Asset> lookup_asset(const AssetTable& table, std::string_view path,
                           const LogSink& log = glib_log_sink());

}  // namespace tindrel::config
