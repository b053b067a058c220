// libFuzzer target: any bytes as the URI of a request to the application URL
// scheme, and again as a path under the application's origin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace {

void check_response(const tindrel::config::Response& response) {
  if (response.status != 200 && response.status != 500) __builtin_trap();
  if (response.header("Access-Control-Allow-Origin") != tindrel::config::app_origin) __builtin_trap();
  if (response.header("Content-Type").empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tindrel::config::AssetTable table = tindrel::config::embedded_asset_table();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto& quiet = tindrel::config::silent_log_sink();

  check_response(tindrel::config::handle_scheme_request(table, input, {}, quiet));
  const std::string under_origin = std::string(tindrel::config::app_origin) + std::string(input);
  const auto response = tindrel::config::handle_scheme_request(table, under_origin, {}, quiet);
  check_response(response);
  // The real table has the page, so nothing falls through to an error.
  if (response.status != 200) __builtin_trap();
  return 0;
}
