// The IPC bridge on the shell's side: every message from a page has its key,
// sender and command checked before its body is read; a worker thread then
// reads and parses the body and hands the command to its service.
#include <atomic>
#include <cctype>
#include <stdexcept>

#include <libsoup/soup.h>

#include "shell/app_impl.hpp"
#include "shell/ipc_protocol.hpp"
#include "shell/scheme_reply.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

namespace {

SchemeReply to_scheme_reply(const ipc::HttpAnswer& answer, std::string_view allow_origin) {
  SchemeReply reply;
  reply.status = answer.status;
  reply.headers = {{"Content-Type", answer.content_type},
                   {"Access-Control-Allow-Origin", std::string(allow_origin)},
                   {"Cache-Control", "no-store"}};
  reply.body = answer.body;
  return reply;
}

// Failures are readable by whichever page asked, so that it hears why; answers
// carrying data go to the application's own origin only.
void answer_now(WebKitURISchemeRequest* request, const ipc::HttpAnswer& answer) {
  const bool failed = answer.status >= 400;
  finish_scheme_request(request, to_scheme_reply(answer, failed ? "*" : config::app_origin));
}

void refuse(WebKitURISchemeRequest* request, ipc::FailureKind kind, std::string_view text) {
  answer_now(request, ipc::failure_answer(kind, text));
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

using SharedStream = std::shared_ptr<GInputStream>;

SharedStream body_of(WebKitURISchemeRequest* request) {
  return SharedStream(webkit_uri_scheme_request_get_http_body(request), [](GInputStream* stream) {
    if (stream) g_object_unref(stream);
  });
}

}  // namespace

// One admitted command on its way through a service. Whatever happens, the
// page gets exactly one answer: a service that drops its responder without
// calling it answers a failure.
class PendingCall {
 public:
  PendingCall(SharedRequest request, std::string command)
      : request_(std::move(request)), command_(std::move(command)) {}
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() {
    if (answered_.exchange(true)) return;
    try {
      send(Reply::fail("the command " + command_ + " ended without an answer"));
    } catch (...) {
      // Out of memory: the request goes unanswered rather than the program down.
    }
  }

  void answer(Reply reply) {
    if (answered_.exchange(true)) return;
    try {
      send(std::move(reply));
    } catch (...) {
      send(Reply::fail("the command " + command_ + " failed in the shell"));
    }
  }

 private:
  void send(Reply reply) {
    post_to_main([request = std::move(request_), answer = ipc::answer_of(reply)] {
      answer_now(request.get(), answer);
    });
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
  const std::string label = sender ? sender->label() : std::string();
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

  const config::PermissionCatalog* catalog = context_.command_check.service_of(*command);
  const bool event_command = catalog && catalog->service == config::Service::event;
  NativeService* target = catalog ? service(catalog->service) : nullptr;
  auto pending = std::make_shared<PendingCall>(share_request(request), *command);
  if (!event_command && !target) {
    pending->answer(Reply::fail("command " + *command + " not found"));
    return;
  }

  // Reading and parsing the body, and the command itself, happen on a worker,
  // so that no message can hold up the window. An event command is carried out
  // for the page that sent it, not for one that has taken its place meanwhile.
  const std::uint64_t page = events_.page_of(label);
  workers_->push([this, target, event_command, name = *command, label, page, grants = std::move(admitted).value(),
                  message = std::move(message), body = body_of(request), pending]() mutable {
    try {
      auto read = ipc::read_body(body.get(), name);
      if (!read) return pending->answer(Reply::fail(read.error().message));
      message.body = std::move(*read);
      auto parsed = ipc::read_request(name, message);
      if (!parsed) return pending->answer(Reply::fail(parsed.error().message));
      CommandRequest call = std::move(parsed).value();
      call.window_label = label;
      call.webview_label = label;
      call.grants = std::move(grants);
      if (event_command) {
        run_on_main([this, call = std::move(call), page, pending] { run_event_command(call, page, pending); });
        return;
      }
      target->handle(std::move(call), [pending](Reply reply) { pending->answer(std::move(reply)); });
    } catch (const std::exception& e) {
      pending->answer(Reply::fail("the command " + name + " failed: " + e.what()));
    } catch (...) {
      pending->answer(Reply::fail("the command " + name + " failed"));
    }
  });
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
