/*
 * Finishes a WebKit scheme request from a SchemeReply. The body and each piece go into one memory
 * input stream without copying: each GBytes holds the owner of its data and frees it when the
 * stream lets go. Headers are copied into soup headers, with Content-Type also set on the
 * response. share_request gives a worker its own reference, which is released on the main loop.
 */
#include "shell/scheme_reply.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/main_loop.hpp"
#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime {

namespace {
using SoupHeadersPtr = GLibPtr<SoupMessageHeaders, soup_message_headers_unref>;
}

SharedRequest share_request(WebKitURISchemeRequest* request) {
  // The extra reference belongs to the shared pointer; its last holder drops it through
  // unref_on_main.
  return shared_released_on_main(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
}

namespace {

// Bytes that GBytes frees by dropping `owner`, which holds them.
template <class Owner>
GBytesPtr bytes_held_by(Owner owner, const void* data, gsize size) {
  auto* held = new Owner(std::move(owner));
  // The owner lives on the heap until GBytes calls the free function, so the data pointer stays
  // valid as long as the bytes do.
  return GBytesPtr(g_bytes_new_with_free_func(data, size, [](gpointer it) { delete static_cast<Owner*>(it); }, held));
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeReply reply) {
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new());
  // The total length of body and pieces, given to the response as its length.
  gsize size = reply.body.size();
  if (!reply.body.empty()) {
    auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(reply.body));
    // Taken before the move: moving the unique_ptr leaves the vector's buffer where it is.
    const std::uint8_t* data = body->data();
    const GBytesPtr bytes = bytes_held_by(std::move(body), data, size);
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes.get());
  }
  for (auto& piece : reply.pieces) {
    // Null and empty pieces add nothing to the stream or to the size.
    if (!piece || piece->empty()) continue;
    const std::string& text = *piece;
    size += text.size();
    const GBytesPtr bytes = bytes_held_by(std::move(piece), text.data(), text.size());
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes.get());
  }
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);

  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : reply.headers) {
    // The name is compared without case, so "content-type" also sets the response's type.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
  }
  // The response takes over the headers' reference.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

SchemeReply internal_error_reply(const std::string& text, const std::string& allow_origin) {
  SchemeReply reply;
  reply.status = 500;
  // The allowed origin lets the page read the failure text of a cross-origin answer.
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Access-Control-Allow-Origin", allow_origin}};
  reply.body.assign(text.begin(), text.end());
  return reply;
}

}  // namespace tindrel::runtime
