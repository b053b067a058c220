/*
 * Serves two commands on paths the scope admits, refusing every other path and command. A write
 * takes its bytes as the raw body, its target from a URI-encoded "path" header and optional JSON
 * "options" that may only restate the defaults, then replaces the file. A read takes a "path"
 * argument and returns the file's bytes, up to `read_limit`. Paths enter the scope only through
 * `allow`; both commands resolve a path once through `admitted_path` and open the resolved form,
 * and every failure text is made valid UTF-8 before it is sent.
 */
#include "services/file_access_service.hpp"

#include <string>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "services/arguments.hpp"
#include "services/bounded_json.hpp"
#include "services/file_io.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {

namespace services {

namespace {
// A write that succeeded replies with nothing; the result carries no detail on to the page.
Reply reply_of(const Result<Written>& written) {
  return written ? Reply::none() : Reply::fail(written.error().message);
}

// Write options the service honours: none beyond the defaults, so any option
// that asks for something else is refused rather than ignored.
Result<Written> check_write_options(const std::string& text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed) return config::fail(Error{"file_write_bytes: the write options are " + parsed.error().message});
  const nlohmann::json options = std::move(*parsed);
  if (options.is_null()) return Written{};
  if (!options.is_object()) return config::fail(Error{"file_write_bytes: the write options must be a record"});
  // For example {"create": true, "append": false} passes, while {"append": true} or {"mode": 384}
  // fails; an option whose value is null counts as a default, whatever its name.
  for (const auto& [name, value] : options.items()) {
    const bool default_value = value.is_null() || (name == "create" && value == true) ||
                               ((name == "append" || name == "createNew") && value == false);
    if (!default_value) return config::fail(Error{"file_write_bytes: the write option \"" + name + "\" is not supported"});
  }
  return Written{};
}
}  // namespace

// Routed by command name; the reply is built first so that every failure, whichever command made
// it, passes the UTF-8 repair below.
void FileAccessService::handle(CommandRequest request, Responder respond) {
  Reply reply = request.command == "file_write_bytes" ? write_bytes(request)
                : request.command == "file_read_text" ? read_text(request)
                                                      : Reply::fail(unknown_command("file access", request.command));
  // A decoded path may hold bytes that are not UTF-8; the page gets a readable text all the same.
  if (reply.kind == Reply::Kind::failure) {
    const GCharPtr valid(g_utf8_make_valid(reply.failure.c_str(), static_cast<gssize>(reply.failure.size())));
    reply.failure = valid.get();
  }
  respond(std::move(reply));
}

// Resolved once: what is checked is what is then opened.
Result<std::string> FileAccessService::admitted_path(const std::string& path) const {
  // An empty path or one holding a NUL byte is refused without being resolved.
  const bool plain = !path.empty() && path.find('\0') == std::string::npos;
  std::string resolved = plain ? canonical_path(path) : std::string();
  // The refusal quotes the path as the page gave it, not its resolved form.
  if (!plain || !scope_.holds(resolved)) {
    return config::fail(Error{"Access to \"" + path + "\" is not allowed: only a path chosen in a file dialog can be used"});
  }
  return resolved;
}

Reply FileAccessService::write_bytes(const CommandRequest& request) const {
  // The first missing or wrong piece is the one reported, and the options are checked before the
  // path is resolved.
  if (!request.raw) return Reply::fail("file_write_bytes: the bytes must come as the raw body");
  const auto path_header = request.headers.find("path");
  if (path_header == request.headers.end()) return Reply::fail("file_write_bytes: the header \"path\" is missing");
  // Decoded here, so "%20" in the header becomes a space in the path that is then checked.
  const GCharPtr decoded(g_uri_unescape_string(path_header->second.c_str(), nullptr));
  if (!decoded) return Reply::fail("file_write_bytes: the header \"path\" is not a valid URI-encoded path");
  if (const auto options = request.headers.find("options"); options != request.headers.end()) {
    if (auto checked = check_write_options(options->second); !checked) return Reply::fail(checked.error().message);
  }
  const auto target = admitted_path(decoded.get());
  if (!target) return Reply::fail(target.error().message);
  // `replace_file` writes a temporary file beside the target and renames it into place, so a
  // failed write leaves the old content.
  return reply_of(replace_file(*target, request.body));
}

Reply FileAccessService::read_text(const CommandRequest& request) const {
  const auto path = text_argument(request.args, request.command, "path");
  if (!path) return Reply::fail(path.error().message);
  const auto source = admitted_path(*path);
  if (!source) return Reply::fail(source.error().message);
  // Files over 64 MiB fail rather than being read; one of 64 MiB plus one byte is refused, with
  // the limit named as "64 MiB".
  auto content = read_file(*source, read_limit);
  if (!content) return Reply::fail(content.error().message);
  return Reply::of_bytes(std::move(*content));
}

}  // namespace services

ServicePtr make_file_access_service() { return std::make_unique<services::FileAccessService>(); }

}  // namespace tindrel::runtime
