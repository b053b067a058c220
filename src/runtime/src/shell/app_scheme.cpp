// The application URL scheme: every request answered from the asset table.
#include "shell/app_impl.hpp"
#include "shell/scheme_reply.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

void AppImpl::on_app_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<AppImpl*>(self);
  try {
    app->serve_page_file(request);
  } catch (const std::exception& e) {
    finish_scheme_request(request, internal_error_reply(e.what(), std::string(config::app_origin)));
  } catch (...) {
    finish_scheme_request(request, internal_error_reply("the page file could not be served",
                                                        std::string(config::app_origin)));
  }
}

void AppImpl::serve_page_file(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Decompressing a picture takes a while: a worker does it, the main loop answers.
  workers_->push([this, uri = std::string(uri ? uri : ""), request = share_request(request)] {
    SchemeReply reply;
    try {
      config::Response response =
          config::handle_scheme_request(*context_.assets, uri, context_.config.app.security.extra_headers);
      reply = {response.status, std::move(response.headers), std::move(response.body)};
    } catch (const std::exception& e) {
      reply = internal_error_reply(e.what(), std::string(config::app_origin));
    }
    post_to_main([request, reply = std::move(reply)]() mutable {
      finish_scheme_request(request.get(), std::move(reply));
    });
  });
}

}  // namespace tindrel::runtime
