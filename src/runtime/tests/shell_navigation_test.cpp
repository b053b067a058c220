// The editor's web view stays on the application's own pages; outside web
// addresses that the user chose go to the desktop's default handler.
#include <gtest/gtest.h>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

TEST(Navigation, OutsideAddressesNeverLeaveTheAppPageAndAClickedLinkGoesToTheOpener) {
  Host host;
  LoopbackServer server(std::map<std::string, std::string>{{"/elsewhere.html", "<html><body>elsewhere</body></html>"}});
  host.run([&](App& app) {
    Window* main = app.window("main");
    WebKitWebView* view = main->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main->gtk_window())); }));
    // The page's own script, while it loads and with no click behind it,
    // tries to lead the web view to a web page and to open a second window.
    const std::string wander = "tindrel://localhost/wander.html#" + server.url("/elsewhere.html");
    main->load_uri(wander);
    ASSERT_TRUE(wait_for_title(view, "wandered"));

    // The user clicks the page's outside link: the desktop opens it, and only
    // it. Waiting for that also lets the earlier attempts be decided.
    click_in_window(main->gtk_window(), 300, 200);
    ASSERT_TRUE(run_until([&] { return !host.opener().opened().empty(); }));
    EXPECT_EQ(host.opener().opened(), std::vector<std::string>{"https://example.invalid/elsewhere"});

    EXPECT_EQ(uri_of(view), wander);
    EXPECT_EQ(run_js_json(view, "return window.wandered === true && document.title;"), "wandered");
    EXPECT_EQ(server.requests(), 0);
    EXPECT_EQ(app.windows().size(), 1u);
  });
}

TEST(Navigation, ALocalFileAddressNeverLoads) {
  Host host;
  host.run([&](App& app) {
    Window* main = app.window("main");
    WebKitWebView* view = main->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    main->load_uri("tindrel://localhost/wander.html#file:///etc/hostname");
    ASSERT_TRUE(wait_for_title(view, "wandered"));
    // Then an own page, which does load: the file address was decided before it.
    run_js(view, "location.href = '/frame.html';");
    ASSERT_TRUE(wait_for_page(view, "tindrel://localhost/frame.html"));
    EXPECT_TRUE(host.opener().opened().empty());
  });
}

TEST(Navigation, OwnPagesLoad) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    run_js(view, "location.href = '/frame.html';");
    EXPECT_TRUE(wait_for_page(view, "tindrel://localhost/frame.html"));
  });
}

}  // namespace
}  // namespace tindrel::runtime::testing
