// The application URL scheme: every request answered from the asset table.
#include <stdexcept>

#include "shell/app_impl.hpp"
#include "shell/scheme_reply.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

void AppImpl::on_app_request(WebKitURISchemeRequest* request, gpointer owner) {
  AppImpl* app = static_cast<const SchemeOwner*>(owner)->live_app();
  try {
    if (!app) throw std::runtime_error("the application has ended");
    app->serve_page_file(request);
  } catch (const std::exception& e) {
    finish_scheme_request(request, internal_error_reply(e.what(), std::string(config::app_origin)));
  } catch (...) {
    finish_scheme_request(request, internal_error_reply("the page file could not be served",
                                                        std::string(config::app_origin)));
  }
}

void AppImpl::serve_page_file(WebKitURISchemeRequest* request) {
  // Answered at once: the largest page file decompresses in well under a
  // millisecond, while handing it to a worker would leave the answer queued
  // behind whatever the main loop is drawing as the window first opens.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  config::Response response =
      config::handle_scheme_request(*context_.assets, uri ? uri : "", context_.config.app.security.extra_headers);
  finish_scheme_request(request, {response.status, std::move(response.headers), std::move(response.body), {}});
}

}  // namespace tindrel::runtime
