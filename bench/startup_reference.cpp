// The yardstick for start-up: a bare GTK window with one WebKitGTK web view
// that loads a one-line page from a custom scheme. It prints "ready" once the
// page has loaded and ends when its standard input closes, so that the
// benchmark can weigh its processes first. With BENCH_TRACE set it prints, on
// standard error, when each step of its load was reached, as the program does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

const bool tracing = std::getenv("BENCH_TRACE") != nullptr;
const gint64 started_at = g_get_monotonic_time();

void trace(const char* step) {
  if (tracing) std::fprintf(stderr, "%7.1f ms  %s\n", (g_get_monotonic_time() - started_at) / 1000.0, step);
}

constexpr char page[] = "<!doctype html><p>hello</p>";

void answer(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, body, sizeof page - 1, "text/html");
  g_object_unref(body);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  constexpr const char* names[] = {"load started", "load redirected", "load committed", "load finished"};
  trace(names[event]);
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::printf("ready\n");
  std::fflush(stdout);
}

gboolean on_input(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  trace("main");
  if (!gtk_init_check(&argc, &argv)) return 101;
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bench", &answer, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1500, 950);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  trace("window shown");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");

  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_input, nullptr);
  g_io_channel_unref(input);
  gtk_main();
  return 0;
}
