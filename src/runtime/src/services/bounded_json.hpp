// JSON from outside the program (a page's command arguments, a store file on
// disk) parsed with a bound on its nesting, so that nothing later walks it
// recursively deeper than the bound.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

// Far deeper than anything the program writes (a project is five levels deep).
// A store file holds each value one level below its top record, as a command
// holds it one level below its arguments, so whatever a command may store, the
// store file can load again.
inline constexpr std::size_t json_depth_limit = 256;

// The deepest nesting of arrays and records in `text`, counted without
// recursion and without parsing; exact for valid JSON.
std::size_t json_depth(std::string_view text) noexcept;

// The JSON value in `text`; fails when it is not JSON (a raw NUL byte anywhere
// included) or is nested deeper than `json_depth_limit`, with the reason
// ("not JSON", "nested deeper than ...").
config::Result<nlohmann::json> parse_bounded_json(std::string_view text);

}  // namespace tindrel::runtime::services
