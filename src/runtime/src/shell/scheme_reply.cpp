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
  return shared_released_on_main(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
}

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeReply reply) {
  const gsize size = reply.body.size();
  // The body moves into a heap vector that GBytes frees with it.
  auto* body = new std::vector<std::uint8_t>(std::move(reply.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), size,
                                             [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                             body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);

  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : reply.headers) {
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
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Access-Control-Allow-Origin", allow_origin}};
  reply.body.assign(text.begin(), text.end());
  return reply;
}

}  // namespace tindrel::runtime
