/*
 * Turns a page's POST to the bridge into a CommandRequest, and a service's Reply or a failure back
 * into an HttpAnswer. command_of takes the command name from the address, key_matches compares the
 * carried key, read_body collects the body within body_limit_of, and read_request splits it into
 * JSON arguments or raw bytes. answer_of and failure_answer then choose a status and content type
 * for the page. Every failure text names the command.
 */
#include "shell/ipc_protocol.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "services/json_text.hpp"
#include "tindrel/config/asset_lookup.hpp"
#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::ipc {

namespace {

// Copies the characters as bytes, with no terminating zero.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

bool is_command_char(char c) noexcept {
  // "/" is not among these, so an address with a second path segment is never a command.
  return g_ascii_isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

}  // namespace

std::optional<std::string> command_of(std::string_view uri) {
  const std::string prefix = std::string(ipc_origin) + "/";
  if (!uri.starts_with(prefix)) return std::nullopt;
  // Decoding comes before the character check, so an encoded "/" or "?" is refused like a plain
  // one.
  const std::string name = config::percent_decode(uri.substr(prefix.size()));
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!is_command_char(c)) return std::nullopt;
  }
  return name;
}

bool key_matches(std::string_view carried, std::string_view expected) noexcept {
  // An empty expected key matches nothing, not even an empty carried key; only a difference in
  // length returns early.
  if (expected.empty() || carried.size() != expected.size()) return false;
  // Differences are OR-ed over every position with no early exit, so the loop's time depends only
  // on the length.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(carried[i] ^ expected[i]);
  }
  return difference == 0;
}

namespace {

// The arguments in `text`: a record's small values checked and parsed, its
// large ones kept as their text for the service to check (a store checks only
// what it has not seen before of a library). Anything else (a list, a number)
// is parsed whole, for the service to refuse by its own rules.
config::Result<std::monostate> read_arguments(std::string_view text, CommandRequest& request) {
  // Each text is checked first and parsed only when the check passes; parse with exceptions off
  // yields a discarded value rather than throwing. A member is passed 1 as its levels above and
  // the whole text 0.
  const auto parsed = [](std::string_view json, std::size_t levels_above) -> config::Result<nlohmann::json> {
    if (auto checked = services::check_json(json, levels_above); !checked) return config::fail(checked.error());
    return nlohmann::json::parse(json, nullptr, false);
  };
  // Absent when the text is not a record; the whole text is then checked and parsed as one value.
  const auto members = services::record_spans(text);
  if (!members) {
    auto whole = parsed(text, 0);
    if (!whole) return config::fail(whole.error());
    request.args = std::move(*whole);
    return std::monostate{};
  }
  request.args = nlohmann::json::object();
  for (const auto& [name, value] : *members) {
    // For example, a member whose value text is 300 KiB (at least 256 KiB) goes into large_args
    // unparsed and is absent from args; a repeated name keeps its last value.
    if (value.size() >= large_argument_size) {
      request.large_args.insert_or_assign(name, std::string(value));
      continue;
    }
    auto small = parsed(value, 1);
    // The first member that fails fails the whole request.
    if (!small) return config::fail(small.error());
    request.args[name] = std::move(*small);
  }
  return std::monostate{};
}

}  // namespace

config::Result<CommandRequest> read_request(std::string command, IncomingMessage message) {
  CommandRequest request;
  for (const auto& [name, value] : message.headers) {
    // The key never reaches a service; names arrive in lower case, so this comparison and the
    // lookup below need no case folding.
    if (name != key_header) request.headers.emplace(name, value);
  }
  const auto type = message.headers.find("content-type");
  // A prefix test, so a content type with parameters after the raw type still counts as raw.
  const bool raw = type != message.headers.end() && type->second.starts_with(raw_content_type);
  if (raw) {
    request.raw = true;
    request.body = std::move(message.body);
    // A null args marks a raw request whose body is the bytes themselves.
    request.args = nullptr;
  } else if (message.body.empty()) {
    // An empty body reads as the record {}.
    request.args = nlohmann::json::object();
  } else {
    const std::string_view text(reinterpret_cast<const char*>(message.body.data()), message.body.size());
    if (auto read = read_arguments(text, request); !read) {
      return config::fail(config::Error{"the arguments of the command " + command + " are " + read.error().message});
    }
  }
  // The command is moved in only now, since the failure text above still needs it.
  request.command = std::move(command);
  return request;
}

std::size_t body_limit_of(std::string_view command) noexcept {
  // Only store_set gets the 1 GiB limit; every other command has 64 MiB.
  return command == "store_set" ? store_set_body_limit : body_limit;
}

std::string rejection_text(Rejection why, std::string_view command) {
  const std::string name(command);
  switch (why) {
    case Rejection::no_key:
      return "the command " + name + " was refused: it does not carry the bridge's key";
    case Rejection::too_large:
      return "the command " + name + " was refused: its body is larger than the limit of " +
             std::to_string(body_limit_of(command) / (1024 * 1024)) + " MiB";
    case Rejection::malformed:
      break;
  }
  // Malformed messages end up here.
  return "the command " + name + " was refused: it is not a message of the bridge";
}

config::Result<std::vector<std::uint8_t>> read_body(GInputStream* stream, std::string_view command) {
  std::vector<std::uint8_t> body;
  // No stream gives an empty body, as for a message without one.
  if (!stream) return body;
  const std::size_t limit = body_limit_of(command);
  constexpr std::size_t chunk = 65536;
  for (;;) {
    const std::size_t filled = body.size();
    // The buffer grows by 64 KiB but never past limit + 1, so an oversized body is noticed after
    // reading one byte beyond the limit. With a 64 MiB limit, once 64 MiB are filled the next read
    // asks for one byte; getting it makes the size exceed the limit.
    body.resize(std::min(filled + chunk, limit + 1));
    GError* raw_error = nullptr;
    // A blocking read on the calling thread, with no cancellable.
    const gssize got = g_input_stream_read(stream, body.data() + filled, body.size() - filled, nullptr, &raw_error);
    const GErrorPtr error(raw_error);
    if (got < 0) {
      return config::fail(config::Error{"the command " + std::string(command) +
                                        " failed: its body could not be read to its end (" +
                                        (error ? error->message : "no reason given") + ")"});
    }
    // Trims the buffer back to what was actually read.
    body.resize(filled + static_cast<std::size_t>(got));
    // A read of 0 bytes is the end of the stream: the body is complete.
    if (got == 0) return body;
    if (body.size() > limit) return config::fail(config::Error{rejection_text(Rejection::too_large, command)});
  }
}

HttpAnswer failure_answer(FailureKind kind, std::string_view text) {
  // Defaults to 500, also for any kind not listed.
  int status = 500;
  switch (kind) {
    case FailureKind::refused: status = 403; break;
    case FailureKind::not_found: status = 404; break;
    case FailureKind::invalid: status = 400; break;
    case FailureKind::failed: status = 500; break;
  }
  return {status, "text/plain; charset=utf-8", bytes_of(text), {}};
}

HttpAnswer answer_of(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::json:
      // Invalid UTF-8 in a service's text becomes U+FFFD rather than an exception.
      return {200, std::string(json_content_type),
              bytes_of(reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)), {}};
    case Reply::Kind::json_text:
      // The text stays in the service's shared pieces; the body is left empty.
      return {200, std::string(json_content_type), {}, reply.pieces};
    case Reply::Kind::bytes:
      return {200, std::string(raw_content_type), reply.bytes, {}};
    case Reply::Kind::failure:
      break;
  }
  // A failure reply goes out as a plain-text 500.
  return failure_answer(FailureKind::failed, reply.failure);
}

}  // namespace tindrel::runtime::ipc
