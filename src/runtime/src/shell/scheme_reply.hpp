// Answers one request of a custom URL scheme of the web view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tindrel::runtime {

struct SchemeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // "Content-Type" among them
  std::vector<std::uint8_t> body;
  // After `body`: text held elsewhere as well, handed on without a copy.
  std::vector<std::shared_ptr<const std::string>> pieces;
};

// A request kept alive while a worker prepares its answer; copyable, so that it
// can travel in std::function tasks. Its last holder, on whatever thread, lets
// it go on the main loop.
using SharedRequest = std::shared_ptr<WebKitURISchemeRequest>;
SharedRequest share_request(WebKitURISchemeRequest* request);

// Finishes `request` with `reply`. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeReply reply);

// A plain-text 500 answer, for a handler that failed on the way.
SchemeReply internal_error_reply(const std::string& text, const std::string& allow_origin);

}  // namespace tindrel::runtime
