/*
 * Turns the JSON arguments of the three dialog commands into request values, checking the type of
 * each field and failing with a text that names the command and the field. An absent or null field
 * stands for its default, while a field of the wrong type is refused rather than ignored. The save
 * and open requests read their fields from the `options` record through the shared helpers; the
 * message box reads `message`, `title` and `kind` straight from the arguments, with no `options`
 * record.
 */
#include "services/dialog_requests.hpp"

#include <string>

#include "services/arguments.hpp"

namespace tindrel::runtime::services {

namespace {

using config::Error;

// The record `options`; an absent or null one stands for the defaults.
Result<nlohmann::json> options_of(const nlohmann::json& args, std::string_view command) {
  if (!args.is_object()) return config::fail(Error{std::string(command) + ": the arguments must be a record"});
  const auto found = args.find("options");
  if (found == args.end() || found->is_null()) return nlohmann::json::object();
  if (!found->is_object()) return config::fail(Error{std::string(command) + ": \"options\" must be a record"});
  return *found;
}

// An absent or null option is false; a value of the wrong type fails instead of being read
// loosely, so {"multiple": "yes"} is refused rather than counted as true.
Result<bool> flag(const nlohmann::json& options, std::string_view command, const char* name) {
  const auto found = options.find(name);
  if (found == options.end() || found->is_null()) return false;
  if (!found->is_boolean()) {
    return config::fail(Error{std::string(command) + ": the option \"" + name + "\" must be true or false"});
  }
  return found->get<bool>();
}

// One record of the wrong shape fails the whole list, always with the same message. For example
// [{"name": "Images", "extensions": ["png", "jpg"]}] gives one filter with two extensions, while
// dropping "extensions" or putting the number 5 among them fails.
Result<std::vector<FileFilter>> filters(const nlohmann::json& options, std::string_view command) {
  std::vector<FileFilter> out;
  const auto found = options.find("filters");
  if (found == options.end() || found->is_null()) return out;
  const Error wrong{std::string(command) +
                    ": \"filters\" must be a list of records of \"name\" (a text) and \"extensions\" (a list of texts)"};
  if (!found->is_array()) return config::fail(wrong);
  for (const auto& record : *found) {
    if (!record.is_object() || !record.contains("name") || !record["name"].is_string() ||
        !record.contains("extensions") || !record["extensions"].is_array()) {
      return config::fail(wrong);
    }
    // Extensions are kept as given; the chooser later turns each into a pattern by putting "*." in
    // front of it.
    FileFilter filter{record["name"].get<std::string>(), {}};
    for (const auto& extension : record["extensions"]) {
      if (!extension.is_string()) return config::fail(wrong);
      filter.extensions.push_back(extension.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace

Result<SaveDialogRequest> save_request(const nlohmann::json& args) {
  constexpr std::string_view command = "dialog_save_file";
  auto options = options_of(args, command);
  if (!options) return config::fail(options.error());
  SaveDialogRequest request;
  // An absent or null `defaultPath` leaves the default name empty, which the chooser treats as no
  // name at all.
  if (const auto name = options->find("defaultPath"); name != options->end() && !name->is_null()) {
    if (!name->is_string()) return config::fail(Error{"dialog_save_file: \"defaultPath\" must be a text"});
    request.default_name = name->get<std::string>();
  }
  auto list = filters(*options, command);
  if (!list) return config::fail(list.error());
  request.filters = std::move(*list);
  return request;
}

Result<OpenDialogRequest> open_request(const nlohmann::json& args) {
  constexpr std::string_view command = "dialog_open_file";
  auto options = options_of(args, command);
  if (!options) return config::fail(options.error());
  // Checked in a fixed order, so when several options are wrong the first of multiple, directory
  // and filters is the one reported.
  const auto multiple = flag(*options, command, "multiple");
  if (!multiple) return config::fail(multiple.error());
  const auto directory = flag(*options, command, "directory");
  if (!directory) return config::fail(directory.error());
  auto list = filters(*options, command);
  if (!list) return config::fail(list.error());
  return OpenDialogRequest{*multiple, *directory, std::move(*list)};
}

Result<MessageBox> message_request(const nlohmann::json& args) {
  constexpr std::string_view command = "dialog_message_box";
  auto message = text_argument(args, command, "message");
  if (!message) return config::fail(message.error());
  MessageBox box{std::move(*message), std::nullopt, MessageKind::info};
  if (const auto title = args.find("title"); title != args.end() && !title->is_null()) {
    if (!title->is_string()) return config::fail(Error{"dialog_message_box: \"title\" must be a text"});
    box.title = title->get<std::string>();
  }
  if (const auto kind = args.find("kind"); kind != args.end() && !kind->is_null()) {
    // Any `kind` that is not one of the three texts, a number included, gets past the first two
    // tests and fails at the last one.
    if (*kind == "warning") {
      box.kind = MessageKind::warning;
    } else if (*kind == "error") {
      box.kind = MessageKind::error;
    } else if (*kind != "info") {
      return config::fail(Error{"dialog_message_box: \"kind\" must be \"info\", \"warning\" or \"error\""});
    }
  }
  return box;
}

}  // namespace tindrel::runtime::services
