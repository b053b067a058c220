// The IPC bridge on the shell's side: every message from a page has its key,
// sender and command checked before its body is read; a worker thread then
// reads and parses the body and hands the command to its service. The request
// and its body are WebKit's: they are released on the main thread only.
#include <atomic>
#include <cctype>
#include <stdexcept>

#include <libsoup/soup.h>

#include "shell/app_impl.hpp"
#include "shell/main_loop.hpp"
#include "shell/ipc_protocol.hpp"
#include "shell/scheme_reply.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

namespace {

// Moves the answer's bytes: a store's value may be hundreds of megabytes, and
// this runs on the main thread.
SchemeReply to_scheme_reply(ipc::HttpAnswer&& answer, std::string_view allow_origin) {
  SchemeReply reply;
  reply.status = answer.status;
  reply.headers = {{"Content-Type", answer.content_type},
                   {"Access-Control-Allow-Origin", std::string(allow_origin)},
                   {"Cache-Control", "no-store"}};
  reply.body = std::move(answer.body);
  reply.pieces = std::move(answer.pieces);
  return reply;
}

// The last way to end a request, for when no answer could be made: the page's
// call fails as a load that broke off.
void fail_request(WebKitURISchemeRequest* request) noexcept {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the shell could not answer"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Failures are readable by whichever page asked, so that it hears why; answers
// carrying data go to the application's own origin only. Main thread only.
void answer_now(WebKitURISchemeRequest* request, ipc::HttpAnswer&& answer) noexcept {
  try {
    const bool failed = answer.status >= 400;
    finish_scheme_request(request, to_scheme_reply(std::move(answer), failed ? "*" : config::app_origin));
  } catch (...) {
    fail_request(request);
  }
}

void refuse(WebKitURISchemeRequest* request, ipc::FailureKind kind, std::string_view text) noexcept {
  try {
    answer_now(request, ipc::failure_answer(kind, text));
  } catch (...) {
    fail_request(request);
  }
}

// The message's address, method and headers; its body is read later, on a
// worker, once the message has passed every check.
ipc::IncomingMessage read_head(WebKitURISchemeRequest* request) {
  ipc::IncomingMessage message;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  message.uri = uri ? uri : "";
  message.method = method ? method : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string lower(name);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      message.headers[lower] = value;
    }
  }
  return message;
}

// The body's stream holds on to the request's data, whose count of holders
// WebKit keeps for the main thread alone: a worker reads it, and its last
// reference drops on the main loop.
using SharedStream = std::shared_ptr<GInputStream>;

SharedStream body_of(WebKitURISchemeRequest* request) {
  return shared_released_on_main(webkit_uri_scheme_request_get_http_body(request));
}

}  // namespace

// One admitted command on its way through a service. Whatever happens, the
// page gets exactly one answer: a service that drops its responder without
// calling it answers a failure, and an answer that cannot be made falls back
// to a plainer one. The request's last reference drops on the main loop.
class PendingCall {
 public:
  PendingCall(SharedRequest request, std::string command)
      : request_(std::move(request)), command_(std::move(command)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() {
    answer_once([this] { return failure("the command " + command_ + " ended without an answer"); });
  }

  void answer(const Reply& reply) noexcept {
    answer_once([&reply] { return ipc::answer_of(reply); });
  }
  void fail_in_shell() noexcept {
    answer_once([this] { return failure("the command " + command_ + " failed in the shell"); });
  }

 private:
  static ipc::HttpAnswer failure(std::string_view text) { return ipc::failure_answer(ipc::FailureKind::failed, text); }

  template <typename MakeAnswer>
  void answer_once(MakeAnswer make_answer) noexcept {
    if (answered_.exchange(true)) return;
    try {
      return post_answer(make_answer());
    } catch (...) {
    }
    try {
      return post_answer(failure("the command " + command_ + " failed in the shell"));
    } catch (...) {
    }
    post_failed_load();
  }

  // The request stays here until its answer is on its way, so that a failure
  // on the way leaves it for the next way to answer.
  void post_answer(ipc::HttpAnswer answer) {
    post_to_main([request = request_, answer = std::move(answer)]() mutable {
      answer_now(request.get(), std::move(answer));
    });
    request_.reset();
  }

  // Nothing here allocates but GLib, which ends the program rather than fail.
  void post_failed_load() noexcept {
    gpointer request = g_object_ref(request_.get());
    request_.reset();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer held) -> gboolean {
          fail_request(static_cast<WebKitURISchemeRequest*>(held));
          g_object_unref(held);
          return G_SOURCE_REMOVE;
        },
        request, nullptr);
  }

  SharedRequest request_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

void AppImpl::on_ipc_request(WebKitURISchemeRequest* request, gpointer owner) {
  AppImpl* app = static_cast<const SchemeOwner*>(owner)->live_app();
  try {
    if (!app) throw std::runtime_error("the application has ended");
    app->serve_command(request);
  } catch (const std::exception& e) {
    refuse(request, ipc::FailureKind::failed, e.what());
  } catch (...) {
    refuse(request, ipc::FailureKind::failed, "the command failed in the shell");
  }
}

void AppImpl::serve_command(WebKitURISchemeRequest* request) {
  // Everything that can refuse a message is checked before its body is read.
  ipc::IncomingMessage message = read_head(request);
  const std::optional<std::string> command = ipc::command_of(message.uri);
  if (!command || message.method != "POST") {
    refuse(request, ipc::FailureKind::invalid, ipc::rejection_text(ipc::Rejection::malformed, message.uri));
    return;
  }
  const auto carried = message.headers.find(std::string(ipc::key_header));
  if (carried == message.headers.end() || !ipc::key_matches(carried->second, key_)) {
    refuse(request, ipc::FailureKind::refused, ipc::rejection_text(ipc::Rejection::no_key, *command));
    return;
  }

  // WebKit names the sending web view and sets the Origin header; the page can
  // forge neither.
  ShellWindow* sender = window_of_view(webkit_uri_scheme_request_get_web_view(request));
  std::string label = sender ? sender->label() : std::string();
  const auto origin_header = message.headers.find("origin");
  const config::PageOrigin origin = origin_header == message.headers.end()
                                        ? config::PageOrigin::remote("")
                                        : config::origin_of_page(origin_header->second, {});
  auto admitted = context_.command_check.check(*command, label, label, origin);
  if (!admitted) {
    const bool not_found = admitted.error().kind == config::CommandError::Kind::not_found;
    refuse(request, not_found ? ipc::FailureKind::not_found : ipc::FailureKind::refused, admitted.error().message);
    return;
  }
  dispatch_command(request, std::move(message), *command, std::move(label), std::move(admitted).value());
}

void AppImpl::dispatch_command(WebKitURISchemeRequest* request, ipc::IncomingMessage message, std::string command,
                               std::string label, std::vector<config::CommandGrant> grants) {
  const config::PermissionCatalog* catalog = context_.command_check.service_of(command);
  const bool event_command = catalog && catalog->service == config::Service::event;
  NativeService* target = catalog ? service(catalog->service) : nullptr;
  // An event command is carried out for the page that sent it, not for one
  // that has taken its place meanwhile.
  const std::uint64_t page = events_.page_of(label);
  SharedStream body = body_of(request);
  // From here on the pending call alone answers the request, on every path.
  auto pending = std::make_shared<PendingCall>(share_request(request), command);
  try {
    if (!event_command && !target) return pending->answer(Reply::fail("command " + command + " not found"));
    // Reading and parsing the body, and the command itself, happen on a worker,
    // so that no message can hold up the window. The worker reaches the
    // application only through the main loop, and only while it lives.
    workers_->push([app = this, alive = alive_, target, event_command, name = std::move(command),
                    label = std::move(label), page, grants = std::move(grants), message = std::move(message),
                    body = std::move(body), pending]() mutable {
      try {
        auto read = ipc::read_body(body.get(), name);
        body.reset();
        if (!read) return pending->answer(Reply::fail(read.error().message));
        message.body = std::move(*read);
        auto parsed = ipc::read_request(name, std::move(message));
        if (!parsed) return pending->answer(Reply::fail(parsed.error().message));
        CommandRequest call = std::move(parsed).value();
        call.window_label = label;
        call.webview_label = label;
        call.grants = std::move(grants);
        if (event_command) {
          post_to_main([app, alive, call = std::move(call), page, pending] {
            if (*alive) app->run_event_command(call, page, pending);
          });
          return;
        }
        target->handle(std::move(call), [pending](Reply reply) { pending->answer(reply); });
      } catch (const std::exception& e) {
        pending->answer(Reply::fail("the command " + name + " failed: " + e.what()));
      } catch (...) {
        pending->answer(Reply::fail("the command " + name + " failed"));
      }
    });
  } catch (...) {
    pending->fail_in_shell();
  }
}

void AppImpl::run_event_command(const CommandRequest& request, std::uint64_t page,
                                const std::shared_ptr<PendingCall>& call) {
  const std::string& label = request.window_label;
  if (request.command == "event_subscribe") {
    auto id = events_.subscribe(label, page, request.args);
    call->answer(id ? Reply::of(*id) : Reply::fail(id.error().message));
  } else if (request.command == "event_unsubscribe") {
    auto done = events_.unsubscribe(label, request.args);
    call->answer(done ? Reply::none() : Reply::fail(done.error().message));
  } else {
    call->answer(Reply::fail("command " + request.command + " not found"));
  }
}

}  // namespace tindrel::runtime
