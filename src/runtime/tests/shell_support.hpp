// A test host on the window shell: a fixture application context (small pages
// in an asset table of their own, a capability over a probe service), the
// probe service, a loopback web server, and ways to wait on the main loop and
// run scripts in a page.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "table_builder.hpp"
#include "tindrel/config/app_capability.hpp"
#include "tindrel/config/app_context.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/service.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime::testing {

using nlohmann::json;

inline constexpr gint64 patience_us = 30 * G_USEC_PER_SEC;

// Iterates the default main context until `done` or the patience runs out.
// Sleeps in the loop's own wait, so that work arriving from other threads is
// dispatched at once; a ticking timer makes sure `done` is asked again soon.
inline bool run_until(const std::function<bool()>& done, gint64 patience = patience_us) {
  const gint64 deadline = g_get_monotonic_time() + patience;
  const guint tick = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = true;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      reached = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return reached;
}

// ---- fixture pages ----------------------------------------------------------------

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> png_bytes() {
  std::vector<std::uint8_t> png = bytes_of("\x89PNG\r\n\x1a\n");
  for (int i = 0; i < 64; ++i) png.push_back(static_cast<std::uint8_t>(i * 37));
  return png;
}

inline std::vector<assetgen::PlainFile> fixture_files() {
  return {
      {"/index.html", bytes_of(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<link rel="stylesheet" href="/style.css">
<script type="module" crossorigin src="/assets/main.js"></script>
</head><body>
<input id="field" type="text">
<a id="outside" href="https://example.invalid/elsewhere" style="display:block;height:600px">outside</a>
</body></html>)")},
      {"/assets/main.js", bytes_of(R"(const chunk = await import("./chunk.js");
window.chunkValue = chunk.value;
document.title = "ready";
)")},
      {"/assets/chunk.js", bytes_of("export const value = \"lazy chunk\";\n")},
      {"/style.css", bytes_of("body { margin: 0; }\n")},
      {"/logo.png", png_bytes()},
      {"/data.json", bytes_of("{\"ok\":true}\n")},
      {"/frame.html", bytes_of("<!doctype html><html><body>frame</body></html>")},
      // Tries, on its own while it loads, to lead the web view to the address
      // after "#" and to open it in a second window.
      {"/wander.html", bytes_of(R"(<!doctype html><html><head><meta charset="utf-8"><title>wandering</title></head>
<body style="margin:0"><a href="https://example.invalid/elsewhere" style="display:block;height:600px">outside</a>
<script>
  const to = decodeURIComponent(location.hash.slice(1));
  window.wandered = true;
  window.open(to);
  location.href = to;
  document.title = "wandered";
</script></body></html>)")},
  };
}

inline const assetgen::OwnedAssetTable& fixture_table() {
  static const assetgen::OwnedAssetTable table(fixture_files());
  return table;
}

// ---- fixture capability -----------------------------------------------------------

namespace fixture {
using sv = std::string_view;
inline constexpr std::array<sv, 1> echo{"probe_echo"};
inline constexpr std::array<sv, 1> bytes{"probe_bytes"};
inline constexpr std::array<sv, 1> fail{"probe_fail"};
inline constexpr std::array<sv, 1> silent{"probe_silent"};
inline constexpr std::array<sv, 1> hold{"probe_hold"};
inline constexpr std::array<sv, 1> throws{"probe_throw"};
inline constexpr std::array<sv, 1> unlisted{"probe_unlisted"};
inline constexpr std::array<sv, 1> stuck{"probe_stuck"};
inline constexpr std::array probe_permissions{
    config::Permission{"allow-echo", echo, {}, {}},     config::Permission{"allow-bytes", bytes, {}, {}},
    config::Permission{"allow-fail", fail, {}, {}},     config::Permission{"allow-silent", silent, {}, {}},
    config::Permission{"allow-throw", throws, {}, {}},  config::Permission{"allow-unlisted", unlisted, {}, {}},
    config::Permission{"allow-hold", hold, {}, {}},     config::Permission{"allow-stuck", stuck, {}, {}},
};
// The probe service stands in as the file-access service, and a second one as
// the store; the events are the shell's own.
inline constexpr std::array<config::PermissionCatalog, 3> catalogs{{
    {"probe", config::Service::file_access, "probe_", probe_permissions, {}},
    config::permission_catalogs[2],
    config::permission_catalogs[5],
}};
static_assert(config::permission_catalogs[2].service == config::Service::store);
static_assert(config::permission_catalogs[5].service == config::Service::event);

// Own pages of the windows "main" and "probe" may use everything but probe_unlisted.
inline constexpr std::array<sv, 2> windows{"main", "probe"};
inline constexpr config::CommandGrant grant{config::OriginKind::own, {}, windows, {}, {}};
inline constexpr std::array<config::ResolvedCommand, 10> allowed{{
    {"event_subscribe", grant},
    {"event_unsubscribe", grant},
    {"probe_bytes", grant},
    {"probe_echo", grant},
    {"probe_fail", grant},
    {"probe_hold", grant},
    {"probe_silent", grant},
    {"probe_stuck", grant},
    {"probe_throw", grant},
    {"store_set", grant},
}};
}  // namespace fixture

// The real context (window, product, icon) over the fixture pages and capability.
inline config::AppContext fixture_context() {
  config::AppContext context = config::build_app_context(fixture_table().view());
  context.command_check =
      config::CommandCheck(fixture::catalogs, config::CommandAllowList(fixture::allowed), config::CommandAllowList());
  return context;
}

// ---- probe service ------------------------------------------------------------------

// Records what reaches it; answers by command name.
class ProbeService final : public NativeService {
 public:
  explicit ProbeService(std::thread::id main_thread, config::Service kind = config::Service::file_access)
      : main_thread_(main_thread), kind_(kind) {}

  config::Service kind() const noexcept override { return kind_; }
  void attach(App& app) override { app_ = &app; }
  std::vector<std::string> page_scripts() const override {
    return {"window.bridgeSeenByServiceScript = typeof window.__TINDREL_IPC__;"};
  }
  void handle(CommandRequest request, Responder respond) override {
    {
      std::lock_guard lock(mutex_);
      if (std::this_thread::get_id() == main_thread_) ran_on_main_ = true;
      requests_.push_back(request);
    }
    calls_.fetch_add(1);
    const std::string& name = request.command;
    if (name == "probe_echo") {
      respond(Reply::of(json{{"args", request.args}, {"window", request.window_label}}));
    } else if (name == "probe_bytes") {
      std::vector<std::uint8_t> reversed(request.body.rbegin(), request.body.rend());
      respond(Reply::of_bytes(std::move(reversed)));
    } else if (name == "probe_fail") {
      respond(Reply::fail("the probe failed on purpose"));
    } else if (name == "probe_throw") {
      throw std::runtime_error("the probe threw");
    } else if (name == "probe_hold") {
      hold_until_exit();
      respond(Reply::none());
    } else if (name == "probe_silent") {
      // Drops its responder without a word.
    } else if (name == "probe_stuck") {
      stay_stuck();
      respond(Reply::none());
    } else if (name == "store_set") {
      respond(Reply::of(json{{"length", request.body.size()}}));
    } else {
      respond(Reply::fail("command " + name + " not found"));
    }
  }
  void on_exit() override {
    hold_finished_at_exit_ = hold_finished_.load();
    exit_heard_ = true;
  }

  // Lets probe_hold go on: it finishes a moment later.
  void release_hold() {
    const std::lock_guard lock(mutex_);
    hold_released_ = true;
    hold_release_.notify_all();
  }
  bool hold_started() const { return hold_started_.load(); }
  bool stuck() const { return stuck_.load(); }
  // Lets probe_stuck end; as it ends it asks its application for its data
  // folder, as a service may. Answers that folder, or "" past the patience.
  std::string release_stuck_and_reach_app() {
    std::unique_lock lock(mutex_);
    stuck_released_ = true;
    stuck_release_.notify_all();
    stuck_ended_.wait_for(lock, std::chrono::microseconds(patience_us), [this] { return reached_app_; });
    return data_dir_reached_;
  }
  bool hold_finished_at_exit() const { return hold_finished_at_exit_.load(); }

  int calls() const { return calls_.load(); }
  bool ran_on_main() const {
    std::lock_guard lock(mutex_);
    return ran_on_main_;
  }
  CommandRequest last() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? CommandRequest{} : requests_.back();
  }
  bool exit_heard() const { return exit_heard_.load(); }

 private:
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::vector<CommandRequest> requests_;
  std::atomic<int> calls_{0};
  bool ran_on_main_ = false;
  std::atomic<bool> exit_heard_{false};
  std::condition_variable hold_release_;
  bool hold_released_ = false;
  std::atomic<bool> hold_started_{false};
  std::atomic<bool> hold_finished_{false};
  std::atomic<bool> hold_finished_at_exit_{false};
  std::atomic<bool> stuck_{false};
  std::condition_variable stuck_release_;
  std::condition_variable stuck_ended_;
  bool stuck_released_ = false;
  bool reached_app_ = false;
  std::string data_dir_reached_;
  config::Service kind_;
  App* app_ = nullptr;

  // A command that is still working when the application is asked to exit.
  void hold_until_exit() {
    hold_started_ = true;
    {
      std::unique_lock lock(mutex_);
      hold_release_.wait(lock, [this] { return hold_released_; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hold_finished_ = true;
  }

  // A command that does not end while the program closes (another program
  // holding a lock it needs, say); it gives up well after the exit's wait,
  // unless the test lets it go, and then reaches its application.
  void stay_stuck() {
    stuck_ = true;
    std::unique_lock lock(mutex_);
    if (!stuck_release_.wait_for(lock, std::chrono::seconds(40), [this] { return stuck_released_; })) return;
    data_dir_reached_ = app_->app_data_dir();
    reached_app_ = true;
    stuck_ended_.notify_all();
  }
};

// Records the addresses the shell hands to the desktop.
class RecordingOpener final : public OpenerService {
 public:
  void handle(CommandRequest, Responder respond) override { respond(Reply::fail("not used here")); }
  Result<Done> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return Done{};
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// ---- running a scenario -----------------------------------------------------------------

// Builds the application over the fixture context, runs it, and calls the
// scenario once the start-up windows exist; the scenario drives the main loop
// itself while it waits. When it returns, the application is asked to exit.
class Host {
 public:
  explicit Host(config::AppContext context = fixture_context()) {
    auto probe = std::make_unique<ProbeService>(std::this_thread::get_id());
    probe_ = probe.get();
    auto store = std::make_unique<ProbeService>(std::this_thread::get_id(), config::Service::store);
    auto opener = std::make_unique<RecordingOpener>();
    opener_ = opener.get();
    auto built = AppBuilder()
                     .service(std::move(probe))
                     .service(std::move(store))
                     .service(std::move(opener))
                     .build(std::move(context));
    if (!built) throw std::runtime_error(built.error().message);
    runnable_ = std::move(built).value();
  }

  App& app() { return runnable_->app(); }
  ProbeService& probe() { return *probe_; }
  RecordingOpener& opener() { return *opener_; }

  int run(const std::function<void(App&)>& scenario) {
    return runnable_->run([&](App& app, RunEvent event) {
      events.push_back(event);
      if (event == RunEvent::exit_requested) probe_->release_hold();
      if (event != RunEvent::ready) return;
      // Whatever the scenario does, the loop ends afterwards.
      try {
        scenario(app);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the scenario threw: " << e.what();
      }
      app.request_exit(0);
    });
  }

  std::vector<RunEvent> events;

 private:
  std::unique_ptr<RunnableApp> runnable_;
  ProbeService* probe_ = nullptr;
  RecordingOpener* opener_ = nullptr;
};

// Standard error while `body` runs, through a file.
inline std::string stderr_of(const std::function<void()>& body) {
  char path[] = "/tmp/tindrel-stderr-XXXXXX";
  const int file = mkstemp(path);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  gchar* text = nullptr;
  g_file_get_contents(path, &text, nullptr, nullptr);
  const GCharPtr owned(text);
  g_remove(path);
  return text ? text : "";
}

// ---- pages --------------------------------------------------------------------------------

// Clicks the primary button at a point of the window, as the user would.
inline void click_in_window(GtkWindow* window, int x, int y) {
  int left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &left, &top);
  const std::string command = "xdotool mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y) +
                              " click 1";
  g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
}

inline std::string title_of(WebKitWebView* view) {
  const char* title = webkit_web_view_get_title(view);
  return title ? title : "";
}

inline std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

inline bool wait_for_title(WebKitWebView* view, std::string_view title) {
  return run_until([&] { return title_of(view) == title; });
}

// Runs `body` as an async function in the page's top frame and answers its
// value as JSON, or "error: <text>" when it throws.
inline std::string run_js(WebKitWebView* view, const std::string& body) {
  // On the heap: a call that outlives its wait still has somewhere to land.
  struct Outcome {
    bool done = false;
    bool abandoned = false;
    std::string text;
  };
  auto* outcome = new Outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* raw_error = nullptr;
        GObjectPtr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
        const GErrorPtr error(raw_error);
        if (out->abandoned) {
          delete out;
          return;
        }
        if (error) {
          out->text = std::string("error: ") + error->message;
        } else if (!value || jsc_value_is_undefined(value.get())) {
          out->text = "undefined";
        } else {
          GCharPtr text(jsc_value_to_json(value.get(), 0));
          out->text = text ? text.get() : "undefined";
        }
        out->done = true;
      },
      outcome);
  if (!run_until([&] { return outcome->done; })) {
    outcome->abandoned = true;
    return "error: timed out";
  }
  std::string text = std::move(outcome->text);
  delete outcome;
  return text;
}

// Waits until the web view has finished loading `uri`.
inline bool wait_for_page(WebKitWebView* view, const std::string& uri) {
  return run_until([&] { return uri_of(view) == uri && !webkit_web_view_is_loading(view); });
}

inline json run_js_json(WebKitWebView* view, const std::string& body) {
  const std::string text = run_js(view, body);
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return json(text);
  return value;
}

// ---- a web server on the loopback interface ---------------------------------------------------

class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    server_.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
    soup_server_add_handler(server_.get(), nullptr, on_request, this, nullptr);
    GError* raw_error = nullptr;
    if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error)) {
      const GErrorPtr error(raw_error);
      throw std::runtime_error(error ? error->message : "cannot listen");
    }
    GSList* uris = soup_server_get_uris(server_.get());
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  int requests() const { return requests_; }

 private:
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
    ++static_cast<LoopbackServer*>(self)->requests_;
    const auto& pages = static_cast<LoopbackServer*>(self)->pages_;
    const auto found = pages.find(path ? path : "");
    if (found == pages.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, found->second.data(),
                                     found->second.size());
  }

  std::map<std::string, std::string> pages_;
  GObjectPtr<SoupServer> server_;
  int port_ = 0;
  int requests_ = 0;
};

}  // namespace tindrel::runtime::testing
