#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>

#include <glib-unix.h>

#include "shell/app_impl.hpp"
#include "shell/bridge_script.hpp"
#include "shell/ipc_protocol.hpp"
#include "shell/secure_key.hpp"
#include "tindrel/config/url_scheme.hpp"
#include "tindrel/runtime/services.hpp"
#include "web_view_settings.hpp"

namespace tindrel::runtime {

// ---- builder ------------------------------------------------------------------

namespace {

// The built application as its caller holds it. An application whose exit
// gave up on commands still under way is left to the process's end rather
// than destroyed: those commands, their worker threads and the services they
// use may still reach it.
class AppOwner final : public RunnableApp {
 public:
  explicit AppOwner(std::unique_ptr<AppImpl> app) : app_(std::move(app)) {}
  ~AppOwner() override {
    if (!app_->left_commands_running()) return;
    app_->close_windows_for_good();
    static_cast<void>(app_.release());
  }
  AppOwner(const AppOwner&) = delete;
  AppOwner& operator=(const AppOwner&) = delete;

  App& app() noexcept override { return *app_; }
  int run(RunCallback callback) override { return app_->run(std::move(callback)); }

 private:
  std::unique_ptr<AppImpl> app_;
};

}  // namespace

struct AppBuilder::State {
  std::vector<ServicePtr> services;
  SetupHook setup = [](App&) -> Result<Done> { return Done{}; };
};

AppBuilder::AppBuilder() : state_(std::make_unique<State>()) {}
AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;

AppBuilder& AppBuilder::service(ServicePtr service) & {
  state_->services.push_back(std::move(service));
  return *this;
}
AppBuilder&& AppBuilder::service(ServicePtr service) && { return std::move(this->service(std::move(service))); }
AppBuilder& AppBuilder::setup(SetupHook hook) & {
  state_->setup = std::move(hook);
  return *this;
}
AppBuilder&& AppBuilder::setup(SetupHook hook) && { return std::move(this->setup(std::move(hook))); }

Result<std::unique_ptr<RunnableApp>> AppBuilder::build(config::AppContext context) && {
  // GTK names the program after argv[0] only when the caller has not named it already.
  static char program[] = "tindrel-studio";
  static char* arguments[] = {program, nullptr};
  int argc = 1;
  char** argv = arguments;
  GError* raw_error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &raw_error)) {
    const GErrorPtr error(raw_error);
    return config::fail(Error{std::string("Failed to initialize gtk backend!: ") +
                              (error ? error->message : "the display cannot be opened")});
  }
  try {
    auto app = std::make_unique<AppImpl>(std::move(context), std::move(state_->services), std::move(state_->setup));
    return std::unique_ptr<RunnableApp>(std::make_unique<AppOwner>(std::move(app)));
  } catch (const std::exception& e) {
    return config::fail(Error{e.what()});
  }
}

// ---- the application ----------------------------------------------------------

AppImpl::AppImpl(config::AppContext context, std::vector<ServicePtr> services, SetupHook setup)
    : context_(std::move(context)), services_(std::move(services)), setup_(std::move(setup)) {
  // 128 bits would do; 256 cost nothing more.
  key_ = secure_random_hex(32);
  workers_ = std::make_unique<WorkerPool>(std::max(4, static_cast<int>(g_get_num_processors())));

  // Every window without an icon of its own shows this one.
  const GBytesPtr icon_bytes(g_bytes_new_static(context_.window_icon.rgba.data(), context_.window_icon.rgba.size()));
  icon_.reset(gdk_pixbuf_new_from_bytes(icon_bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                        config::DefaultWindowIcon::width, config::DefaultWindowIcon::height,
                                        config::DefaultWindowIcon::width * 4));
  gtk_window_set_default_icon(icon_.get());

  set_up_web_context();
  for (const ServicePtr& service : services_) service->attach(*this);
}

AppImpl::~AppImpl() {
  close_windows_for_good();
  // Commands still running finish before the services they use go. An exit
  // that gave up on some never gets here (see AppOwner).
  workers_.reset();
}

void AppImpl::close_windows_for_good() {
  *alive_ = false;
  menu_installations_.clear();
  windows_.clear();
}

void AppImpl::set_up_web_context() {
  const std::string data_dir = app_data_dir();
  GCharPtr web_data(g_build_filename(data_dir.c_str(), "webview", nullptr));
  GCharPtr web_cache(g_build_filename(g_get_user_cache_dir(), context_.config.identifier.c_str(), "webview", nullptr));
  const bool private_browsing = std::any_of(context_.config.app.windows.begin(), context_.config.app.windows.end(),
                                            [](const config::WindowSpec& w) { return w.private_browsing; });
  GObjectPtr<WebKitWebsiteDataManager> data(
      private_browsing ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", web_data.get(), "base-cache-directory",
                                                         web_cache.get(), nullptr));
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  for (std::string_view scheme : {config::app_scheme, ipc::ipc_scheme}) {
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), name.c_str(),
                                           scheme == config::app_scheme ? on_app_request : on_ipc_request,
                                           new SchemeOwner{this, alive_},
                                           [](gpointer owner) { delete static_cast<SchemeOwner*>(owner); });
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }

  // The bridge first, then each service's scripts in registration order: the
  // top frame of own pages only, before the page's own scripts.
  page_scripts_.reset(webkit_user_content_manager_new());
  const std::string own_pages = std::string(config::app_origin) + "/*";
  const gchar* const allow[] = {own_pages.c_str(), nullptr};
  using UserScriptPtr = GLibPtr<WebKitUserScript, webkit_user_script_unref>;
  const auto add = [&](const std::string& source) {
    const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(page_scripts_.get(), script.get());
  };
  add(bridge_script(key_));
  if (test_signals_requested()) add(std::string(test_signals_script));
  for (const ServicePtr& service : services_) {
    for (const std::string& source : service->page_scripts()) add(source);
  }
}

Window* AppImpl::window(std::string_view label) noexcept {
  for (const auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

std::vector<Window*> AppImpl::windows() noexcept {
  std::vector<Window*> all;
  for (const auto& w : windows_) all.push_back(w.get());
  return all;
}

ShellWindow* AppImpl::window_of_view(WebKitWebView* view) noexcept {
  for (const auto& w : windows_) {
    if (w->web_view() == view) return w.get();
  }
  return nullptr;
}

Result<Window*> AppImpl::create_window(const config::WindowSpec& window_spec) {
  if (window(window_spec.label) != nullptr) {
    return config::fail(Error{"a window labelled " + window_spec.label + " exists already"});
  }
  windows_.push_back(std::make_unique<ShellWindow>(window_spec, web_context_.get(), page_scripts_.get(), *this));
  ShellWindow& created = *windows_.back();
  if (menu_bar_) install_menu(created);
  return static_cast<Window*>(&created);
}

NativeService* AppImpl::service(config::Service kind) noexcept {
  for (const ServicePtr& s : services_) {
    if (s->kind() == kind) return s.get();
  }
  return nullptr;
}

void AppImpl::run_on_main(std::function<void()> task) {
  // A task that arrives after the application has gone is dropped.
  post_to_main([alive = alive_, task = std::move(task)] {
    if (*alive) task();
  });
}

std::string AppImpl::app_data_dir() const {
  GCharPtr path(g_build_filename(g_get_user_data_dir(), context_.config.identifier.c_str(), nullptr));
  return path.get();
}

// ---- events ---------------------------------------------------------------------

Result<Done> AppImpl::emit(std::string_view event, const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) {
    return config::fail(Error{"the event name \"" + std::string(event) +
                              "\" may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""});
  }
  std::string name(event);
  if (on_main_thread()) {
    deliver(name, payload);
  } else {
    run_on_main([this, name = std::move(name), payload] { deliver(name, payload); });
  }
  return Done{};
}

void AppImpl::deliver(const std::string& event, const nlohmann::json& payload) {
  for (const Subscription& s : events_.subscribers(event)) {
    Window* target = window(s.window_label);
    if (!target) continue;
    const std::string script = delivery_script(s.handler, event, payload);
    webkit_web_view_evaluate_javascript(target->web_view(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  tell_listeners(event, payload);
}

void AppImpl::tell_listeners(std::string_view event, const nlohmann::json& payload) {
  // Called outside the lock, so that a listener may itself listen or emit.
  std::vector<std::shared_ptr<EventListener>> hearing;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [name, listener] : listeners_) {
      if (name == event) hearing.push_back(listener);
    }
  }
  for (const auto& listener : hearing) guarded("an event listener", [&] { (*listener)(event, payload); });
}

void AppImpl::listen(std::string event, EventListener listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.emplace_back(std::move(event), std::make_shared<EventListener>(std::move(listener)));
}

// ---- menu -----------------------------------------------------------------------

Result<Done> AppImpl::set_menu_bar(std::unique_ptr<MenuBar> bar) {
  // The old installations refer to the old bar: they go first.
  menu_installations_.clear();
  menu_bar_ = std::move(bar);
  if (menu_bar_) {
    for (const auto& w : windows_) install_menu(*w);
  }
  return Done{};
}

void AppImpl::install_menu(ShellWindow& window) {
  auto installation = install_menu_bar(*menu_bar_, window, [this, handler = menu_handler_](std::string_view id) {
    if (*handler) guarded("the menu handler", [&] { (*handler)(*this, id); });
  });
  menu_installations_[window.label()] = std::move(installation);
}

void AppImpl::set_menu_handler(MenuHandler handler) { *menu_handler_ = std::move(handler); }

// ---- windows --------------------------------------------------------------------

void AppImpl::window_destroyed(ShellWindow& window) {
  const std::string label = window.label();
  events_.forget_window(label);
  menu_installations_.erase(label);
  auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
  if (found != windows_.end()) {
    // Destroyed after the list no longer holds it, so lookups never see it half gone.
    std::unique_ptr<ShellWindow> gone = std::move(*found);
    windows_.erase(found);
  }
  if (windows_.empty() && loop_) request_exit(0);
}

void AppImpl::page_replaced(ShellWindow& window) { events_.forget_window(window.label()); }

void AppImpl::open_outside(std::string_view uri) {
  if (auto* opener = dynamic_cast<OpenerService*>(service(config::Service::opener))) {
    auto opened = opener->open_url(uri);
    if (!opened) g_warning("cannot open %s: %s", std::string(uri).c_str(), opened.error().message.c_str());
  }
}

void AppImpl::files_dropped(ShellWindow& window, std::vector<std::string> uris) {
  // The shell keeps drops for itself; its own listeners may act on them.
  nlohmann::json payload{{"window", window.label()}, {"paths", nlohmann::json::array()}};
  for (const std::string& uri : uris) {
    GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (path) payload["paths"].push_back(path.get());
  }
  tell_listeners(file_drop_event, payload);
}

// ---- running ----------------------------------------------------------------------

namespace {

// Watches the signals that ask a program to stop, for as long as it lives.
class StopSignals {
 public:
  StopSignals(GSourceFunc on_signal, gpointer data) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(signal, on_signal, data));
  }
  ~StopSignals() {
    for (guint source : sources_) g_source_remove(source);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::vector<guint> sources_;
};

void report_unfinished(std::size_t left, std::chrono::milliseconds waited) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
  say_on_stderr("closing with " + std::to_string(left) + " command" + (left == 1 ? "" : "s") +
                " unfinished after waiting " + std::to_string(seconds) + " s for " + (left == 1 ? "it" : "them"));
}

}  // namespace

int AppImpl::run(RunCallback callback) {
  run_callback_ = std::move(callback);
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  // A logout or a kill closes the windows as the user would, so that the page
  // and the services finish their work; GLib hands the signal to the loop.
  const StopSignals signals(on_stop_signal, this);
  run_on_main([this] { on_ready(); });
  g_main_loop_run(loop_.get());
  if (run_callback_) guarded("the run callback", [&] { run_callback_(*this, RunEvent::exit); });
  return exit_status_;
}

void AppImpl::on_ready() {
  std::string failure;
  try {
    for (const config::WindowSpec& window_spec : context_.config.app.windows) {
      if (!window_spec.create_at_start) continue;
      auto created = create_window(window_spec);
      if (!created) throw std::runtime_error(created.error().message);
    }
    auto set_up = setup_(*this);
    if (!set_up) failure = set_up.error().message;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unknown error";
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "Failed to setup app: %s\n", failure.c_str());
    std::fflush(stderr);
    exiting_ = true;
    exit_status_ = 101;
    g_main_loop_quit(loop_.get());
    return;
  }
  if (run_callback_) guarded("the run callback", [&] { run_callback_(*this, RunEvent::ready); });
}

gboolean AppImpl::on_stop_signal(gpointer self) {
  guarded("a stop signal", [self] { static_cast<AppImpl*>(self)->close_on_signal(); });
  return G_SOURCE_CONTINUE;
}

void AppImpl::close_on_signal() {
  if (exiting_) return;
  if (closing_on_signal_) return end_at_once();
  closing_on_signal_ = true;
  if (windows_.empty()) return request_exit(0);
  // The last window to go ends the run with 0.
  for (const auto& w : windows_) w->close();
}

// A second stop signal while the windows wait for their close guards: they go
// now, and the exit waits for no command; the services still hear of it.
void AppImpl::end_at_once() {
  command_wait_ = std::chrono::milliseconds::zero();
  std::vector<ShellWindow*> closing;
  for (const auto& w : windows_) closing.push_back(w.get());
  // Each window leaves the list as it goes; the last one ends the run.
  for (ShellWindow* w : closing) w->close_now();
}

bool AppImpl::close_allowed(std::string_view answer) {
  const CloseCause cause = closing_on_signal_ ? CloseCause::stop_signal : CloseCause::user;
  bool allowed = true;
  if (close_decision_) guarded("reading the close guard's answer", [&] { allowed = close_decision_(answer, cause); });
  // A stop signal asks to end: it closes whatever the answer.
  return allowed || cause == CloseCause::stop_signal;
}

void AppImpl::request_exit(int status) {
  if (!on_main_thread()) {
    run_on_main([this, status] { request_exit(status); });
    return;
  }
  if (exiting_ || !loop_) return;
  exiting_ = true;
  exit_status_ = status;
  if (run_callback_) guarded("the run callback", [&] { run_callback_(*this, RunEvent::exit_requested); });
  // Commands already under way finish first: a change that a page sent just before
  // the close is then among what the services keep at exit. No command waits for
  // the main thread; one stuck elsewhere is given up on after a while, and the
  // services still do their exit work.
  left_running_ = workers_->wait_until_idle(command_wait_);
  if (left_running_ > 0) {
    report_unfinished(left_running_, command_wait_);
    // Those not started yet never do: the services have done their exit work.
    workers_->abandon();
  }
  for (const ServicePtr& service : services_) guarded("a service at exit", [&] { service->on_exit(); });
  g_main_loop_quit(loop_.get());
}

}  // namespace tindrel::runtime
