// Closing a window while its page saves a project: the page is asked to finish
// its library changes first, for at most a few seconds.
#include <gtest/gtest.h>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

// A stand-in for the page's library: it counts the shell's questions and is
// idle only when the test says so.
constexpr const char* busy_library = R"(
  globalThis.asked = 0;
  globalThis.tindrelLibraryIdle = () => {
    globalThis.asked += 1;
    return new Promise((resolve) => { globalThis.finishLibrary = resolve; });
  };
  return true;)";

bool window_gone(App& app) {
  return run_until([&] { return app.window("main") == nullptr; });
}

WebKitWebView* ready_page(App& app) {
  WebKitWebView* view = app.window("main")->web_view();
  EXPECT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view); }));
  return view;
}

TEST(Close, WaitsForThePagesLibraryChangesAndAsksOnlyOnce) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_page(app);
    ASSERT_EQ(run_js(view, busy_library), "true");
    gtk_window_close(app.window("main")->gtk_window());
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
    // Asked, and still open; a second request waits along with the first.
    ASSERT_NE(app.window("main"), nullptr);
    gtk_window_close(app.window("main")->gtk_window());
    // One round trip to the page lets the main loop handle the request; a second
    // question would reach the page before the next script.
    ASSERT_EQ(run_js(view, "return 0;"), "0");
    EXPECT_EQ(run_js(view, "return globalThis.asked;"), "1");
    ASSERT_NE(app.window("main"), nullptr);
    // No answer to wait for: the window may be gone before it could come.
    webkit_web_view_evaluate_javascript(view, "globalThis.finishLibrary();", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    EXPECT_TRUE(window_gone(app));
  });
}

// The wait is bounded: a page that never finishes cannot keep the window open.
TEST(Close, ClosesWhenThePagesChangeNeverEnds) {
  Host host;
  host.run([&](App& app) {
    ASSERT_EQ(run_js(ready_page(app), busy_library), "true");
    gtk_window_close(app.window("main")->gtk_window());
    EXPECT_TRUE(window_gone(app));
  });
}

// A change the page sent just before the close, still being carried out by its
// service, is part of what the services keep when they hear of the exit.
TEST(Close, CommandsUnderWayFinishBeforeTheServicesHearOfTheExit) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_page(app);
    webkit_web_view_evaluate_javascript(view, "window.__TINDREL_IPC__.invoke('probe_hold', {});", -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(run_until([&] { return host.probe().hold_started(); }));
    gtk_window_close(app.window("main")->gtk_window());
    EXPECT_TRUE(window_gone(app));
  });
  EXPECT_TRUE(host.probe().exit_heard());
  EXPECT_TRUE(host.probe().hold_finished_at_exit());
}

}  // namespace
}  // namespace tindrel::runtime::testing
