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

// A small window at the screen's top left from which a file can be dragged. It notes the
// press of the pointer button and the drag that starts from it.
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
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(area, "drag-begin", G_CALLBACK(on_drag_begin), this);
    gtk_widget_show_all(window_.get());
  }
  ~DragSource() { gtk_widget_destroy(window_.get()); }
  bool shown() const { return gtk_widget_get_mapped(window_.get()); }
  bool pressed() const { return pressed_; }
  // The drag under way, once it has begun.
  GdkDragContext* drag() const { return drag_.get(); }

 private:
  static void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    const gchar* uris[] = {static_cast<DragSource*>(self)->uri_.c_str(), nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  }
  static gboolean on_press(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<DragSource*>(self)->pressed_ = true;
    return FALSE;
  }
  static void on_drag_begin(GtkWidget*, GdkDragContext* context, gpointer self) {
    static_cast<DragSource*>(self)->drag_ = retain(context);
  }

  std::string uri_;
  GObjectPtr<GtkWidget> window_;
  bool pressed_ = false;
  GObjectPtr<GdkDragContext> drag_;
};

// Whether the window under the drag, as the drag source knows it, is `toplevel`'s and
// has taken the offered copy: a release there drops the file on it.
bool accepted_over(GdkDragContext* drag, GtkWidget* toplevel) {
  GdkWindow* over = drag ? gdk_drag_context_get_dest_window(drag) : nullptr;
  return over != nullptr && gdk_window_get_toplevel(over) == gtk_widget_get_window(toplevel) &&
         gdk_drag_context_get_selected_action(drag) == GDK_ACTION_COPY;
}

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
    // Each step waits for its effect: GTK starts a drag only from a press it has seen, and
    // the drop lands only where the window under the pointer has taken the drag.
    xdotool("mousemove --sync 60 50 mousedown 1");
    ASSERT_TRUE(run_until([&] { return source.pressed(); }));
    for (const char* step : {"80 60", "140 90"}) xdotool(std::string("mousemove --sync ") + step);
    ASSERT_TRUE(run_until([&] { return source.drag() != nullptr; }));
    xdotool("mousemove --sync " + target);
    ASSERT_TRUE(run_until([&] { return accepted_over(source.drag(), GTK_WIDGET(main->gtk_window())); }));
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
