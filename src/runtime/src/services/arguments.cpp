/*
 * Reads named members of a command's JSON arguments. Each typed reader first finds the member
 * through argument, then checks its JSON type without converting, so every failure text names both
 * the command and the argument.
 */
#include "services/arguments.hpp"

namespace tindrel::runtime::services {

namespace {
Error wrong(std::string_view command, std::string_view name, std::string_view wanted) {
  return {std::string(command) + ": the argument \"" + std::string(name) + "\" must be " + std::string(wanted)};
}
}  // namespace

// The pointer refers into `args`, so it stays valid only while `args` lives unchanged. A
// non-record, such as the null `args` of a raw-body command, fails before any lookup.
Result<const nlohmann::json*> argument(const nlohmann::json& args, std::string_view command, std::string_view name) {
  if (!args.is_object()) return config::fail(Error{std::string(command) + ": the arguments must be a record"});
  const auto found = args.find(name);
  if (found == args.end()) {
    return config::fail(Error{std::string(command) + ": the argument \"" + std::string(name) + "\" is missing"});
  }
  return &*found;
}

Result<std::string> text_argument(const nlohmann::json& args, std::string_view command, std::string_view name) {
  auto value = argument(args, command, name);
  if (!value) return config::fail(value.error());
  // There is no conversion: a number 5 given for a text fails here.
  if (!(*value)->is_string()) return config::fail(wrong(command, name, "a text"));
  return (*value)->get<std::string>();
}

Result<std::int64_t> integer_argument(const nlohmann::json& args, std::string_view command, std::string_view name) {
  auto value = argument(args, command, name);
  if (!value) return config::fail(value.error());
  // A fractional value such as 2.5 fails here, even where a text form would read as a number.
  if (!(*value)->is_number_integer()) return config::fail(wrong(command, name, "a whole number"));
  return (*value)->get<std::int64_t>();
}

// For example, ("store", "drop") gives: The store service has no command "drop".
std::string unknown_command(std::string_view service, std::string_view command) {
  return "The " + std::string(service) + " service has no command \"" + std::string(command) + "\"";
}

}  // namespace tindrel::runtime::services
