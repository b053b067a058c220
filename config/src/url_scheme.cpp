/*
 * Turns a request URI for the app's scheme into a Response built from the asset table. The query
 * and fragment are cut off, and the path after app_origin is looked up with lookup_asset. The
 * headers are the configured ones, then the origin header, then Content-Type. A failed lookup
 * becomes status 500 with the error text as a plain-text body.
 */
#include "tindrel/config/url_scheme.hpp"

#include <algorithm>

namespace tindrel::config {

namespace {
bool equal_nocase(std::string_view a, std::string_view b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}
}  // namespace

// Returns the value of the first header whose name matches, ignoring ASCII case; an absent header
// returns an empty view.
std::string_view Response::header(std::string_view name) const noexcept {
  for (const Header& h : headers) {
    if (equal_nocase(h.first, name)) return h.second;
  }
  return {};
}

Response handle_scheme_request(const AssetTable& table, std::string_view uri,
                               std::span<const Header> configured_headers, const LogSink& log) {
  // Cuts at whichever of "?" and "#" comes first; when both are absent, find gives npos and the
  // whole URI stays.
  uri = uri.substr(0, std::min(uri.find('?'), uri.find('#')));
  // The path follows the origin; the origin ends at "/" or with the address, so that
  // "tindrel://localhostlogo.png" names another host. Another host gets the page itself.
  std::string_view path;
  if (uri.starts_with(app_origin)) {
    const std::string_view rest = uri.substr(app_origin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }

  Response response;
  response.headers.assign(configured_headers.begin(), configured_headers.end());
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));

  auto asset = lookup_asset(table, path, log);
  if (asset) {
    response.status = 200;
    response.headers.emplace_back("Content-Type", std::move(asset->content_type));
    response.body = std::move(asset->bytes);
  } else {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    const std::string& text = asset.error().message;
    response.body.assign(text.begin(), text.end());
  }
  return response;
}

}  // namespace tindrel::config
