// tindrel-studio as main assembles it (the same services, setup hook, asset
// table and context thread), with one addition for timing: it prints "ready"
// once the editor's root element has rendered, and ends when its standard
// input closes, so that the benchmark can weigh its processes first.
// With BENCH_TRACE set it also prints, on standard error, when each step of the
// start was reached: the shell's, the load's and the page's own; "ready" then
// follows the page's steps, a round trip to the page later.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "program.hpp"
#include "startup.hpp"
#include "tindrel/config/glib_ptr.hpp"

namespace {

using tindrel::runtime::App;
using tindrel::GCharPtr;
using tindrel::GObjectPtr;

// Tells the program, through a message handler, the moment the editor's root
// element holds rendered content. It watches the page's own changes instead of
// asking from outside: asking every few milliseconds would cost the page's
// thread a little each time, which the bare web view, told by its load
// signal, never pays.
constexpr char watch_root[] = R"((() => {
  const rendered = () => {
    const root = document.getElementById('root');
    return !!root && root.childElementCount > 0 && root.getBoundingClientRect().height > 0;
  };
  const observer = new MutationObserver(() => {
    if (!rendered()) return;
    observer.disconnect();
    performance.mark('root rendered');
    window.webkit.messageHandlers.benchReady.postMessage(true);
  });
  observer.observe(document, { childList: true, subtree: true });
})())";

// What the page knows of its own start, in its milliseconds since navigation
// began: the document parsed, the marks (the root rendered, as the watch saw
// it, and any a probe left), the first paint.
constexpr char page_steps[] =
    "JSON.stringify({now: performance.now(),"
    " marks: performance.getEntriesByType('mark').map(e => [e.name, e.startTime]),"
    " nav: (({responseEnd, domInteractive, domContentLoadedEventEnd, loadEventEnd}) =>"
    " ({responseEnd, domInteractive, domContentLoadedEventEnd, loadEventEnd}))(performance.getEntriesByType('navigation')[0] ?? {}),"
    " paints: performance.getEntriesByType('paint').map(e => [e.name, e.startTime])})";

const bool tracing = std::getenv("BENCH_TRACE") != nullptr;
const gint64 started_at = g_get_monotonic_time();

void trace(const char* step) {
  if (tracing) std::fprintf(stderr, "%7.1f ms  %s\n", (g_get_monotonic_time() - started_at) / 1000.0, step);
}

void say_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

// Prints the page's steps, then says ready: the benchmark ends the program at
// once, and the steps would be lost if they came after.
void on_steps(GObject* view, GAsyncResult* result, gpointer) {
  const GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  if (value) {
    const GCharPtr text(jsc_value_to_string(value.get()));
    std::fprintf(stderr, "page: %s\n", text.get());
  }
  say_ready();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  constexpr const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  trace(names[event]);
}

void on_ready_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  trace("root rendered");
  if (!tracing) return say_ready();
  webkit_web_view_evaluate_javascript(view, page_steps, -1, nullptr, nullptr, nullptr, &on_steps, nullptr);
}

// Adds the watch to the pages of `view`; the load that the window began has not
// reached the page yet, so the watch is in place before the page's scripts run.
void watch_for_root(WebKitWebView* view) {
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(scripts, "script-message-received::benchReady", G_CALLBACK(&on_ready_message), view);
  webkit_user_content_manager_register_script_message_handler(scripts, "benchReady");
  using UserScriptPtr = tindrel::GLibPtr<WebKitUserScript, webkit_user_script_unref>;
  const UserScriptPtr script(webkit_user_script_new(watch_root, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(scripts, script.get());
}

gboolean on_input(GIOChannel*, GIOCondition, gpointer data) {
  static_cast<App*>(data)->request_exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  using namespace tindrel;
  trace("main");
  auto builder = shell::program_builder();
  auto context = shell::build_context_on_thread(config::embedded_asset_table());
  if (!context) return 101;
  trace("context built");
  auto app = std::move(builder).build(std::move(context).value());
  if (!app) return 101;
  trace("app built");
  return app.value()->run([&](App& running, runtime::RunEvent event) {
    if (event != runtime::RunEvent::ready) return;
    trace("shell ready");
    WebKitWebView* view = running.window("main")->web_view();
    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
    watch_for_root(view);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, &running);
    g_io_channel_unref(input);
  });
}
