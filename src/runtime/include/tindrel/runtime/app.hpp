// The window shell's application: builder, running application, windows and
// their web views, events to pages, and the application-wide menu bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "tindrel/config/app_context.hpp"
#include "tindrel/config/result.hpp"
#include "tindrel/runtime/service.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tindrel::runtime {

using config::Error;
using config::Result;
using Done = std::monostate;

class App;
class MenuBar;  // menu.hpp

// Called once on the main thread when the loop has started and the start-up
// windows exist. An error stops the program with status 101.
using SetupHook = std::function<Result<Done>(App&)>;

// The one application-wide handler of menu activations: the application and the
// activated item's id, on the main thread, for clicks and accelerators alike.
using MenuHandler = std::function<void(App&, std::string_view item_id)>;

enum class RunEvent { ready, exit_requested, exit };
using RunCallback = std::function<void(App&, RunEvent)>;

// What the shell's own listeners hear when files are dropped on a window:
// {window: label, paths: [...]}. Pages never receive it.
inline constexpr std::string_view file_drop_event = "window:file-drop";

// What asked a window to close: its user (the close button, a program's own
// close), or a stop signal (SIGTERM, SIGINT, SIGHUP).
enum class CloseCause { user, stop_signal };

// Reads the close guard's answer: its text when the guard gave one, empty when
// it gave none (no page, a failure, the wait given up). Answers whether the
// window may close; a close by a stop signal closes whatever it answers.
using CloseDecision = std::function<bool(std::string_view answer, CloseCause cause)>;

// A shell-side listener of an emitted event.
using EventListener = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// One window with its one web view, both labelled alike.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const noexcept = 0;
  virtual GtkWindow* gtk_window() const noexcept = 0;
  virtual WebKitWebView* web_view() const noexcept = 0;
  // Puts `menu_bar` at the top of the window, above the web view, in place of
  // the one shown before (nullptr removes it). The window keeps a reference.
  virtual void set_menu_widget(GtkWidget* menu_bar) = 0;
  // Shows `uri` in the web view. This is the program's own choice, so the rule
  // that keeps the page's own navigations on the application's origin does not
  // stop it.
  virtual void load_uri(std::string_view uri) = 0;
};

class App {
 public:
  virtual ~App() = default;

  virtual const config::AppContext& context() const noexcept = 0;

  // The window with this label, or nullptr.
  virtual Window* window(std::string_view label) noexcept = 0;
  virtual std::vector<Window*> windows() noexcept = 0;
  // Creates a window from `window_spec` as the ready event does. Main thread only;
  // fails for a label that is taken.
  virtual Result<Window*> create_window(const config::WindowSpec& window_spec) = 0;

  // The registered service of this kind, or nullptr.
  virtual NativeService* service(config::Service kind) noexcept = 0;

  // Runs `task` on the main loop; callable from any thread.
  virtual void run_on_main(std::function<void()> task) = 0;

  // Emits `event` with `payload` to every page's subscribed callbacks
  // ({event, payload}), then to the shell's own listeners. Fails for a name
  // that is empty or holds anything but letters, digits, "-", "/", ":", "_".
  virtual Result<Done> emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual void listen(std::string event, EventListener listener) = 0;

  // The per-user application data directory: the user data directory joined
  // with the application identifier.
  virtual std::string app_data_dir() const = 0;

  // Installs `bar` for every window without a menu of its own, releasing the
  // bar installed before. Main thread only.
  virtual Result<Done> set_menu_bar(std::unique_ptr<MenuBar> bar) = 0;
  virtual void set_menu_handler(MenuHandler handler) = 0;

  // The body of an async JavaScript function that a window's close request
  // runs in the window's page and waits for, at most two minutes, before
  // the window closes: a change the page has under way ends first. Empty, as at
  // the start, windows close at once. Main thread only; an application without
  // windows (a stand-in in tests) may ignore it.
  virtual void set_close_guard(std::string script) { (void)script; }
  // Reads the close guard's answer (see CloseDecision). Without one, every
  // answer closes. Main thread only.
  virtual void set_close_decision(CloseDecision decide) { (void)decide; }

  // Asks the loop to end with `status`; services hear of it before it ends.
  // Commands still running are waited for, at most 8 s; past that the services
  // hear of the exit all the same, one line on standard error says how many
  // commands were left unfinished, those not started yet never start, and the
  // application stays until the process ends, for those running to reach.
  virtual void request_exit(int status) = 0;
};

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;

  // Services in registration order.
  AppBuilder& service(ServicePtr service) &;
  AppBuilder&& service(ServicePtr service) &&;
  AppBuilder& setup(SetupHook hook) &;
  AppBuilder&& setup(SetupHook hook) &&;

  // Opens the display and sets up the registered services. Fails with
  // "Failed to initialize gtk backend!: <error>" when no display can be opened.
  Result<std::unique_ptr<class RunnableApp>> build(config::AppContext context) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A built application that has not run yet.
class RunnableApp {
 public:
  virtual ~RunnableApp() = default;
  virtual App& app() noexcept = 0;
  // Runs the event loop on the calling thread and answers the exit status. On
  // the ready event it creates the start-up windows and calls the setup hook; a
  // failure there prints "Failed to setup app: <error>" and answers 101.
  // SIGTERM, SIGINT and SIGHUP close every window as the user would, and the
  // run then ends with status 0; a second one while a close waits for its
  // guard ends the run at once, without waiting for commands under way.
  virtual int run(RunCallback callback) = 0;
};

}  // namespace tindrel::runtime
