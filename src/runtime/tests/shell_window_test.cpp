// The window as the user sees it: title, size, minimum size, place, icon, and
// the pages and scripts it shows.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <cstring>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

// Runs `line` through the shell and waits for it, answering its standard output; when the spawn
// fails `out` stays null and the answer is empty. The exit status and errors are not looked at.
std::string run_command(const std::string& line) {
  gchar* out = nullptr;
  gint status = 0;
  g_spawn_command_line_sync(line.c_str(), &out, nullptr, &status, nullptr);
  const GCharPtr owned(out);
  return out ? out : "";
}

TEST(ShellWindow, OpensTitledCentredAtItsSizeAndNoSmaller) {
  Host host;
  const int status = host.run([&](App& app) {
    Window* main = app.window("main");
    ASSERT_NE(main, nullptr);
    GtkWindow* window = main->gtk_window();
    // Waits until the window is both mapped and laid out at its full width, so the size and place
    // checks below read settled values rather than an earlier allocation.
    ASSERT_TRUE(run_until([&] {
      return gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_widget_get_allocated_width(GTK_WIDGET(window)) == 1500;
    }));
    EXPECT_STREQ(gtk_window_get_title(window), "Tindrel Studio");
    EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(window)), 1500);
    EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(window)), 950);

    // Centred on the 1920 by 1200 screen of the test's X server.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    int x = -1, y = -1;
    gdk_window_get_origin(surface, &x, &y);
    // With these numbers the window's origin is expected at (1920 - 1500) / 2 = 210 across and
    // (1200 - 950) / 2 = 125 down.
    EXPECT_EQ(x, (1920 - 1500) / 2);
    EXPECT_EQ(y, (1200 - 950) / 2);

    // The window manager is told the minimum, and the window will not shrink below it.
    const std::string hints = run_command("xprop -id " + std::to_string(gdk_x11_window_get_xid(surface)) +
                                          " WM_NORMAL_HINTS");
    // The hint is matched as xprop's text, and the whole output is printed when it is missing.
    EXPECT_NE(hints.find("minimum size: 1500 by 950"), std::string::npos) << hints;
    // Asks for less than the 1500 by 950 minimum, which must not be granted.
    gtk_window_resize(window, 700, 500);
    // GTK applies a size request in its next layout: a few painted frames later
    // the request has been weighed.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    int frames = 0;
    // The unary plus turns the captureless lambda into a plain function pointer, as G_CALLBACK
    // needs; `frames` is passed as its user data.
    const SignalConnection counting = connect_signal(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* count) { ++*count; }), &frames);
    ASSERT_TRUE(run_until([&] {
      // Queues a draw on each pass so that frames keep being painted even when nothing else
      // changes; without it after-paint may stop firing and the wait would run out.
      gtk_widget_queue_draw(GTK_WIDGET(window));
      return frames >= 3;
    }));
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // At least, not equal: the window may settle at its minimum or stay at its earlier size, but
    // never smaller.
    EXPECT_GE(width, 1500);
    EXPECT_GE(height, 950);
    // And it may grow.
    gtk_window_resize(window, 1700, 1000);
    EXPECT_TRUE(run_until([&] {
      gtk_window_get_size(window, &width, &height);
      return width == 1700 && height == 1000;
    }));
    EXPECT_TRUE(gtk_window_get_resizable(window));
  });
  EXPECT_EQ(status, 0);
}

TEST(ShellWindow, CarriesTheDefaultWindowIcon) {
  Host host;
  host.run([&](App& app) {
    // The icon is either the window's own or the first of the default list. The list is a shallow
    // copy, so freeing it leaves `shown` valid.
    GdkPixbuf* icon = gtk_window_get_icon(app.window("main")->gtk_window());
    GList* defaults = gtk_window_get_default_icon_list();
    ASSERT_TRUE(icon != nullptr || defaults != nullptr);
    GdkPixbuf* shown = icon ? icon : static_cast<GdkPixbuf*>(defaults->data);
    g_list_free(defaults);
    ASSERT_EQ(gdk_pixbuf_get_width(shown), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(shown), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(shown));
    const auto expected = app.context().window_icon.rgba;
    const guchar* pixels = gdk_pixbuf_read_pixels(shown);
    // Rows are compared one by one because a pixbuf row may be padded past 32 * 4 bytes, while the
    // expected RGBA is packed: for example row 2 starts at 2 * stride in the pixbuf but at byte
    // 256 in `expected`.
    const int stride = gdk_pixbuf_get_rowstride(shown);
    for (int row = 0; row < 32; ++row) {
      ASSERT_EQ(0, std::memcmp(pixels + row * stride, expected.data() + row * 32 * 4, 32 * 4)) << "row " << row;
    }
  });
}

TEST(ShellWindow, ShowsTheStartPageWithItsModuleScriptAndLazyChunk) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    // The page's title becomes "ready" only once its scripts have run; on a timeout the title last
    // seen is printed.
    ASSERT_TRUE(wait_for_title(view, "ready")) << title_of(view);
    EXPECT_EQ(uri_of(view), "tindrel://localhost/index.html");
    EXPECT_EQ(run_js_json(view, "return window.chunkValue;"), "lazy chunk");
    EXPECT_EQ(run_js_json(view, "return location.origin;"), "tindrel://localhost");
  });
}

TEST(ShellWindow, ServesPageFilesWithTheirContentTypes) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    const json types = run_js_json(view, R"(
      const out = {};
      for (const path of ["/index.html", "/assets/main.js", "/style.css", "/logo.png", "/data.json", "/missing"]) {
        const response = await fetch(path);
        out[path] = response.status + " " + response.headers.get("Content-Type");
      }
      return out;)");
    // A path with no file still answers 200 text/html, the page falling back to /index.html, as
    // the next test shows by removing that file.
    const std::map<std::string, std::string> expected{
        {"/index.html", "200 text/html"},     {"/assets/main.js", "200 text/javascript"},
        {"/style.css", "200 text/css"},       {"/logo.png", "200 image/png"},
        {"/data.json", "200 application/json"}, {"/missing", "200 text/html"},
    };
    for (const auto& [path, answer] : expected) EXPECT_EQ(types.value(path, ""), answer) << path;
  });
}

TEST(ShellWindow, AMissingFileWithoutAFallbackPageIsAPlainText500) {
  // Pages without /index.html, so that a missing file has nothing to fall back on.
  std::vector<assetgen::PlainFile> files = fixture_files();
  // Removes /index.html and adds a start page in its place, so the first window is pointed at
  // start.html below.
  std::erase_if(files, [](const assetgen::PlainFile& f) { return f.key == "/index.html"; });
  files.push_back({"/start.html", bytes_of("<!doctype html><title>ready</title>")});
  // Static, so that the table outlives the context and host that keep a view of it.
  static const assetgen::OwnedAssetTable table(std::move(files));
  config::AppContext context = fixture_context();
  context.assets = std::make_unique<const config::AssetTable>(table.view());
  context.config.app.windows[0].page = "start.html";

  Host host(std::move(context));
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    const json answer = run_js_json(view, R"(
      const response = await fetch("/nothing/here.png");
      return [response.status, response.headers.get("Content-Type"), await response.text()];)");
    // The script answers [status, content type, body text].
    ASSERT_TRUE(answer.is_array()) << answer;
    EXPECT_EQ(answer[0], 500);
    EXPECT_EQ(answer[1], "text/plain");
    // The plain-text body names the path that was not found.
    EXPECT_NE(answer[2].get<std::string>().find("nothing/here.png"), std::string::npos) << answer[2];
  });
}

}  // namespace
}  // namespace tindrel::runtime::testing
