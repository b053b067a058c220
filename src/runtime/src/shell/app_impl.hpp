// The running application behind App and RunnableApp.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/event_hub.hpp"
#include "shell/ipc_protocol.hpp"
#include "shell/main_loop.hpp"
#include "shell/shell_window.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/menu.hpp"

namespace tindrel::runtime {

class AppImpl final : public App, public WindowHost {
 public:
  AppImpl(config::AppContext context, std::vector<ServicePtr> services, SetupHook setup);
  ~AppImpl() override;

  // App
  const config::AppContext& context() const noexcept override { return context_; }
  Window* window(std::string_view label) noexcept override;
  std::vector<Window*> windows() noexcept override;
  Result<Window*> create_window(const config::WindowSpec& window_spec) override;
  NativeService* service(config::Service kind) noexcept override;
  void run_on_main(std::function<void()> task) override;
  Result<Done> emit(std::string_view event, const nlohmann::json& payload) override;
  void listen(std::string event, EventListener listener) override;
  std::string app_data_dir() const override;
  Result<Done> set_menu_bar(std::unique_ptr<MenuBar> bar) override;
  void set_menu_handler(MenuHandler handler) override;
  void set_close_guard(std::string script) override { close_guard_ = std::move(script); }
  void set_close_decision(CloseDecision decide) override { close_decision_ = std::move(decide); }
  void request_exit(int status) override;

  // How long an exit waits for the commands still running.
  static constexpr std::chrono::seconds exit_wait{8};
  // How long a close waits for its guard: the largest library tried (256 MiB) saves in
  // about 8 s on a machine under load, and a machine far busier may take many times that.
  static constexpr std::chrono::seconds close_guard_wait{120};
  // A shorter wait for the close guard, for tests of its end.
  void set_close_wait(std::chrono::milliseconds wait) noexcept { close_wait_ = wait; }

  // The bridge's key for this run, for tests that play a page holding it.
  const std::string& bridge_key() const noexcept { return key_; }
  // See RunnableApp::run.
  int run(RunCallback callback);

  // Whether the exit gave up on commands that were still under way: they may
  // still reach this application and its services.
  bool left_commands_running() const noexcept { return left_running_ > 0; }
  // Closes the windows and menus; tasks for the main loop find the application
  // gone from here on. The destructor starts with it.
  void close_windows_for_good();

  // WindowHost
  void window_destroyed(ShellWindow& window) override;
  void page_replaced(ShellWindow& window) override;
  void open_outside(std::string_view uri) override;
  void files_dropped(ShellWindow& window, std::vector<std::string> uris) override;
  const std::string& close_guard() const noexcept override { return close_guard_; }
  std::chrono::milliseconds close_wait() const noexcept override { return close_wait_; }
  bool close_allowed(std::string_view answer) override;

 private:
  void set_up_web_context();
  void on_ready();
  void install_menu(ShellWindow& window);
  void deliver(const std::string& event, const nlohmann::json& payload);
  void tell_listeners(std::string_view event, const nlohmann::json& payload);
  bool on_main_thread() const noexcept { return std::this_thread::get_id() == main_thread_; }
  ShellWindow* window_of_view(WebKitWebView* view) noexcept;
  static gboolean on_stop_signal(gpointer self);
  void close_on_signal();
  void end_at_once();

  // The two URL schemes (app_scheme.cpp, app_ipc.cpp). The web context owns a
  // SchemeOwner for each and frees it through a destroy notification; a request
  // that comes after the application has gone finds no application in it.
  struct SchemeOwner {
    AppImpl* app;
    std::shared_ptr<bool> alive;
    AppImpl* live_app() const noexcept { return *alive ? app : nullptr; }
  };
  static void on_app_request(WebKitURISchemeRequest* request, gpointer owner);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer owner);
  void serve_page_file(WebKitURISchemeRequest* request);
  void serve_command(WebKitURISchemeRequest* request);
  void dispatch_command(WebKitURISchemeRequest* request, ipc::IncomingMessage message, std::string command,
                        std::string label, std::vector<config::CommandGrant> grants);
  void run_event_command(const CommandRequest& request, std::uint64_t page,
                         const std::shared_ptr<class PendingCall>& call);

  config::AppContext context_;
  std::vector<ServicePtr> services_;
  SetupHook setup_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::string key_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> page_scripts_;
  GObjectPtr<GdkPixbuf> icon_;
  std::unique_ptr<WorkerPool> workers_;

  std::vector<std::unique_ptr<ShellWindow>> windows_;
  EventHub events_;
  std::mutex listeners_mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<EventListener>>> listeners_;

  std::unique_ptr<MenuBar> menu_bar_;
  std::map<std::string, std::unique_ptr<MenuInstallation>> menu_installations_;
  std::shared_ptr<MenuHandler> menu_handler_ = std::make_shared<MenuHandler>();

  std::string close_guard_;
  CloseDecision close_decision_;
  std::chrono::milliseconds close_wait_ = close_guard_wait;

  GMainLoopPtr loop_;
  RunCallback run_callback_;
  int exit_status_ = 0;
  bool exiting_ = false;
  bool closing_on_signal_ = false;
  // How long the exit waits for commands under way: none once a second stop
  // signal has asked to end at once.
  std::chrono::milliseconds command_wait_ = exit_wait;
  // Commands that had not finished when the exit stopped waiting for them.
  std::size_t left_running_ = 0;
};

}  // namespace tindrel::runtime
