// The application URL scheme: one request in, one response out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tindrel/config/asset_lookup.hpp"
#include "tindrel/config/asset_table.hpp"

namespace tindrel::config {

inline constexpr std::string_view app_scheme = "tindrel";
inline constexpr std::string_view app_host = "localhost";
// The origin of the application's own pages.
inline constexpr std::string_view app_origin = "tindrel://localhost";

using Header = std::pair<std::string, std::string>;

struct Response {
  int status = 200;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;

  // The value of the first header named `name` (compared without case), or "".
  std::string_view header(std::string_view name) const noexcept;
};

// Answers one request of the web view. `configured_headers` come first in every
// response (the security settings configure none).
Response handle_scheme_request(const AssetTable& table, std::string_view uri,
                               std::span<const Header> configured_headers = {},
                               const LogSink& log = glib_log_sink());

}  // namespace tindrel::config
