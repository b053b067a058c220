// tindrel-studio as main assembles it (the same services, setup hook, asset
// table and context thread), with one addition for timing: it prints "ready"
// once the editor's root element has rendered, and ends when its standard
// input closes, so that the benchmark can weigh its processes first.
#include <webkit2/webkit2.h>

#include <cstdio>

#include "program.hpp"
#include "startup.hpp"

namespace {

using tindrel::runtime::App;

constexpr char root_rendered[] =
    "(() => { const root = document.getElementById('root');"
    " return !!root && root.childElementCount > 0 && root.getBoundingClientRect().height > 0; })()";

struct Watch {
  App* app;
  WebKitWebView* view;
  bool asking = false;
  bool ready = false;
};

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  watch->asking = false;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value && jsc_value_to_boolean(value) && !watch->ready) {
    watch->ready = true;
    std::printf("ready\n");
    std::fflush(stdout);
  }
  if (value) g_object_unref(value);
}

gboolean ask(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->ready) return G_SOURCE_REMOVE;
  if (!watch->asking) {
    watch->asking = true;
    webkit_web_view_evaluate_javascript(watch->view, root_rendered, -1, nullptr, nullptr, nullptr, &on_answer, watch);
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_input(GIOChannel*, GIOCondition, gpointer data) {
  static_cast<Watch*>(data)->app->request_exit(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
  using namespace tindrel;
  auto builder = shell::program_builder();
  auto context = shell::build_context_on_thread(config::embedded_asset_table());
  if (!context) return 101;
  auto app = std::move(builder).build(std::move(context).value());
  if (!app) return 101;
  Watch watch{};
  return app.value()->run([&](App& running, runtime::RunEvent event) {
    if (event != runtime::RunEvent::ready) return;
    watch.app = &running;
    watch.view = running.window("main")->web_view();
    g_timeout_add(5, &ask, &watch);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, &watch);
    g_io_channel_unref(input);
  });
}
