// Reading a command's named JSON arguments, with failure texts that say which
// argument of which command was wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

using config::Error;
using config::Result;

// The member `name` of `args`, or a failure when `args` is no record or lacks it.
Result<const nlohmann::json*> argument(const nlohmann::json& args, std::string_view command, std::string_view name);

Result<std::string> text_argument(const nlohmann::json& args, std::string_view command, std::string_view name);

Result<std::int64_t> integer_argument(const nlohmann::json& args, std::string_view command, std::string_view name);

// A command that this service does not carry out.
std::string unknown_command(std::string_view service, std::string_view command);

}  // namespace tindrel::runtime::services
