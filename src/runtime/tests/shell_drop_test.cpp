// A file dropped on the window is the shell's: the page neither sees it nor
// leaves the editor for it.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

void xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
}

// A small window at the screen's top left from which a file can be dragged.
class DragSource {
 public:
  explicit DragSource(std::string file_uri) : uri_(std::move(file_uri)) {
    window_ = retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_move(GTK_WINDOW(window_.get()), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(window_.get()), 150, 100);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_.get()), area);
    static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_data_get), this);
    gtk_widget_show_all(window_.get());
  }
  ~DragSource() { gtk_widget_destroy(window_.get()); }
  bool shown() const { return gtk_widget_get_mapped(window_.get()); }

 private:
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    const gchar* uris[] = {static_cast<DragSource*>(self)->uri_.c_str(), nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  }

  std::string uri_;
  GObjectPtr<GtkWidget> window_;
};

TEST(FileDrop, ADroppedFileReachesTheShellAndNeverThePage) {
  GCharPtr folder(g_dir_make_tmp("tindrel-drop-XXXXXX", nullptr));
  ASSERT_TRUE(folder);
  const std::string path = std::string(folder.get()) + "/picture.json";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), "{}", -1, nullptr));
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));

  Host host;
  std::vector<json> drops;
  host.app().listen(std::string(file_drop_event), [&](std::string_view, const json& payload) { drops.push_back(payload); });
  host.run([&](App& app) {
    Window* main = app.window("main");
    WebKitWebView* view = main->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    run_js(view, R"(
      window.pageSaw = [];
      for (const type of ["dragenter", "dragover", "drop"]) {
        document.addEventListener(type, () => window.pageSaw.push(type), true);
      })");
    DragSource source(uri.get());
    ASSERT_TRUE(run_until([&] { return source.shown() && gtk_widget_get_mapped(GTK_WIDGET(main->gtk_window())); }));

    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(main->gtk_window())), &left, &top);
    const std::string target = std::to_string(left + 700) + " " + std::to_string(top + 400);
    xdotool("mousemove --sync 60 50 mousedown 1");
    run_until([] { return false; }, G_USEC_PER_SEC / 10);
    for (const std::string& step : {std::string("80 60"), std::string("140 90"), target}) {
      xdotool("mousemove --sync " + step);
      run_until([] { return false; }, G_USEC_PER_SEC / 10);
    }
    xdotool("mousemove --sync " + std::to_string(left + 710) + " " + std::to_string(top + 410) + " mouseup 1");

    ASSERT_TRUE(run_until([&] { return !drops.empty(); }));
    EXPECT_EQ(drops[0], (json{{"window", "main"}, {"paths", {path}}}));
    EXPECT_EQ(uri_of(view), "tindrel://localhost/index.html");
    EXPECT_EQ(run_js_json(view, "return window.pageSaw;"), json::array());
  });
  g_remove(path.c_str());
  g_rmdir(folder.get());
}

}  // namespace
}  // namespace tindrel::runtime::testing
