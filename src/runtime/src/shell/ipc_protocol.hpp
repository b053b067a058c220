// The IPC bridge's wire format, free of WebKit: how a request from the page is
// read and how an answer goes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tindrel/config/result.hpp"
#include "tindrel/runtime/service.hpp"

typedef struct _GInputStream GInputStream;

namespace tindrel::runtime::ipc {

// The page sends each command as a POST to ipc_scheme://localhost/<command>.
inline constexpr std::string_view ipc_scheme = "tindrel-ipc";
inline constexpr std::string_view ipc_origin = "tindrel-ipc://localhost";
// The header that carries the bridge's key; never handed to a service.
inline constexpr std::string_view key_header = "tindrel-ipc-key";
inline constexpr std::string_view raw_content_type = "application/octet-stream";
inline constexpr std::string_view json_content_type = "application/json";

// The largest body a message may carry: as large as the largest file that file
// access reads back. A store's value may be the page's whole library, which
// may grow past that. A larger body is refused without being kept.
inline constexpr std::size_t body_limit = 64 * 1024 * 1024;
inline constexpr std::size_t store_set_body_limit = 1024 * 1024 * 1024;

// The body limit of `command`.
std::size_t body_limit_of(std::string_view command) noexcept;

// Why the bridge turned a message away before any service saw it.
enum class Rejection { malformed, no_key, too_large };

// The command named by a request address, or absent when the address is not
// one of the bridge's (wrong scheme or host, no name, or more than one segment).
std::optional<std::string> command_of(std::string_view uri);

// Compares the carried key with the bridge's in time independent of where they differ.
bool key_matches(std::string_view carried, std::string_view expected) noexcept;

// One message as it arrived, before the command check.
struct IncomingMessage {
  std::string uri;
  std::string method;
  std::map<std::string, std::string> headers;  // names in lower case
  std::vector<std::uint8_t> body;
};

// An argument whose JSON text is at least this long is kept as text (see
// CommandRequest::large_args) rather than parsed.
inline constexpr std::size_t large_argument_size = 256 * 1024;

// The request that a service will see, made from a message whose key matched:
// JSON arguments (an empty body is an empty record), or the raw body when the
// page sent bytes. Fails with a plain text naming the command.
config::Result<CommandRequest> read_request(std::string command, IncomingMessage message);

// The plain text that the page receives for a message turned away.
std::string rejection_text(Rejection why, std::string_view command);

// A message's whole body (none without a stream), read on the calling thread;
// fails with a plain text naming the command when the body is larger than
// the command's limit (read no further than one byte past it) or breaks off
// before its end.
config::Result<std::vector<std::uint8_t>> read_body(GInputStream* stream, std::string_view command);

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::vector<Reply::Piece> pieces;  // after `body`: text a service keeps, shared rather than copied
};

enum class FailureKind { refused, not_found, invalid, failed };

// A failure as the page sees it: a plain text, with a status that says its kind.
HttpAnswer failure_answer(FailureKind kind, std::string_view text);

// A service's reply: JSON text, raw bytes, or a failure text.
HttpAnswer answer_of(const Reply& reply);

}  // namespace tindrel::runtime::ipc
