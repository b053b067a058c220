// The processes service and the opener: both open web, mail and phone
// addresses with the desktop's default handler, and each puts a link script
// into the page. Only the processes service's script opens anything: the
// command allow-list refuses the opener's command.
#include <memory>
#include <string>

#include "services/arguments.hpp"
#include "services/default_handler.hpp"
#include "services/link_pattern.hpp"
#include "services/page_script.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {

namespace services {

namespace {

// The nearest link around a click's target with a web, mail or phone
// address, or null.
constexpr std::string_view find_link = R"js(
  var openable = /^(https?:\/\/|mailto:|tel:)/i;
  function openableLink(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node.localName === "a" && typeof node.href === "string") return openable.test(node.href) ? node : null;
    }
    return null;
  }
)js";

// Sees every click first (capture phase on the window): a link meant for a new
// page goes to the desktop's handler instead.
constexpr std::string_view new_page_links = R"js(
  window.addEventListener("click", function (event) {
    var link = openableLink(event);
    if (!link || link.target !== "_blank") return;
    event.preventDefault();
    ipc.invoke("process_open_link", { path: link.href }).catch(function () {});
  }, true);
)js";

// Runs after the page's own handlers (bubble phase) and leaves alone any click
// that something before it has taken. The allow-list refuses its command, so a
// click it takes (Ctrl or Shift on a link for the same page) opens nothing.
constexpr std::string_view opener_links = R"js(
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = openableLink(event);
    if (!link || (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey)) return;
    event.preventDefault();
    ipc.invoke("opener_open_link", { url: link.href }).catch(function () {});
  });
)js";

std::string link_script(std::string_view handler) { return page_script(std::string(find_link) + std::string(handler)); }

std::string refusal(const std::string& address) {
  return "\"" + address + "\" is not a web, mail or phone address, so it was not opened";
}

// Checks the address and opens it from the main loop.
Reply open_link(App* app, const nlohmann::json& args, std::string_view command, std::string_view argument_name) {
  const auto address = text_argument(args, command, argument_name);
  if (!address) return Reply::fail(address.error().message);
  if (!is_openable_link(*address)) return Reply::fail(refusal(*address));
  if (app == nullptr) return Reply::fail(std::string(command) + ": the application is not running");
  app->run_on_main([uri = *address] { open_with_default_handler(uri); });
  return Reply::none();
}

class ProcessService final : public NativeService {
 public:
  config::Service kind() const noexcept override { return config::Service::processes; }
  std::vector<std::string> page_scripts() const override { return {link_script(new_page_links)}; }
  void attach(App& app) override { app_ = &app; }
  void handle(CommandRequest request, Responder respond) override {
    if (request.command == "process_open_link") return respond(open_link(app_, request.args, request.command, "path"));
    respond(Reply::fail(unknown_command("processes", request.command)));
  }

 private:
  App* app_ = nullptr;
};

class DesktopOpener final : public OpenerService {
 public:
  explicit DesktopOpener(bool link_script) : link_script_(link_script) {}
  std::vector<std::string> page_scripts() const override {
    if (!link_script_) return {};
    return {link_script(opener_links)};
  }
  void attach(App& app) override { app_ = &app; }
  void handle(CommandRequest request, Responder respond) override {
    if (request.command == "opener_open_link") return respond(open_link(app_, request.args, request.command, "url"));
    respond(Reply::fail(unknown_command("opener", request.command)));
  }
  Result<Done> open_url(std::string_view url) override {
    const std::string address(url);
    if (!is_openable_link(address)) return config::fail(Error{refusal(address)});
    if (app_ == nullptr) return config::fail(Error{"The opener is not attached to a running application"});
    app_->run_on_main([address] { open_with_default_handler(address); });
    return Done{};
  }

 private:
  bool link_script_;
  App* app_ = nullptr;
};

}  // namespace

}  // namespace services

ServicePtr make_process_service() { return std::make_unique<services::ProcessService>(); }
ServicePtr make_opener_service(bool link_script) { return std::make_unique<services::DesktopOpener>(link_script); }

}  // namespace tindrel::runtime
