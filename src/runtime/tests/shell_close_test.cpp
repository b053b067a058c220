// Closing a window while its page is in the middle of a change: the close guard
// that the program hands in is asked to finish first, for a bounded time, and
// its answer may keep the window open.
#include <gtest/gtest.h>

#include <csignal>

#include "shell/app_impl.hpp"
#include "shell/shell_window.hpp"
#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

// The close guard these tests hand in: the page's own pageIdle, when it has one.
constexpr const char* page_idle_guard = R"(
  const idle = globalThis.pageIdle;
  if (typeof idle === "function") await idle();
  return true;)";

// A stand-in for the page's changes: it counts the shell's questions and is
// idle only when the test says so.
constexpr const char* busy_library = R"(
  globalThis.asked = 0;
  globalThis.pageIdle = () => {
    globalThis.asked += 1;
    return new Promise((resolve) => { globalThis.finishLibrary = resolve; });
  };
  return true;)";

// Counts the warnings that GLib and GTK give about objects while it lives: a
// request that reaches a window after it has gone gives one.
class ObjectWarnings {
 public:
  ObjectWarnings() {
    for (const char* domain : domains) {
      handlers_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                            count, &count_));
    }
  }
  ~ObjectWarnings() {
    for (std::size_t i = 0; i < handlers_.size(); ++i) g_log_remove_handler(domains[i], handlers_[i]);
  }
  int count() const { return count_; }

 private:
  static constexpr const char* domains[] = {"GLib-GObject", "Gtk", "Gdk"};
  static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer total) {
    ADD_FAILURE() << message;
    ++*static_cast<int*>(total);
  }
  int count_ = 0;
  std::vector<guint> handlers_;
};

bool window_gone(App& app) {
  return run_until([&] { return app.window("main") == nullptr; });
}

// A close guard's wait short enough for a test to see its end.
constexpr std::chrono::seconds short_wait{2};

WebKitWebView* ready_page(App& app) {
  app.set_close_guard(page_idle_guard);
  WebKitWebView* view = app.window("main")->web_view();
  EXPECT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view); }));
  return view;
}

TEST(Close, WaitsForTheCloseGuardAndAsksItOnlyOnce) {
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

// The wait is bounded: a page that never finishes cannot keep the window
// open, and standard error says that the wait was given up.
TEST(Close, ClosesWhenThePagesChangeNeverEndsAndSaysSo) {
  Host host;
  const std::string errors = stderr_of([&] {
    host.run([&](App& app) {
      dynamic_cast<AppImpl&>(app).set_close_wait(short_wait);
      ASSERT_EQ(run_js(ready_page(app), busy_library), "true");
      gtk_window_close(app.window("main")->gtk_window());
      EXPECT_TRUE(window_gone(app));
    });
  });
  EXPECT_NE(errors.find(": closing the window \"main\" after waiting 2 s for its page to finish the work under way\n"),
            std::string::npos)
      << errors;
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

// A second close request during the page's wait, still queued when the wait
// runs out: the window closes once, and nothing queued reaches it once it has
// gone. The main thread is held until the wait's end is due, so that both the
// end and the second request are ready in the same turn of the loop.
TEST(Close, ASecondRequestDuringTheWaitClosesOnceAndNeverReachesTheGoneWindow) {
  Host host;
  const ObjectWarnings warnings;
  host.run([&](App& app) {
    WebKitWebView* view = ready_page(app);
    ASSERT_EQ(run_js(view, busy_library), "true");
    dynamic_cast<AppImpl&>(app).set_close_wait(short_wait);
    auto* window = dynamic_cast<ShellWindow*>(app.window("main"));
    window->close();
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
    const gint64 wait_over = g_get_monotonic_time() + (short_wait.count() + 2) * G_USEC_PER_SEC;
    window->close();
    while (g_get_monotonic_time() < wait_over) g_usleep(G_USEC_PER_SEC / 10);
    EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
    // Whatever the window left queued runs now.
    for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn) g_main_context_iteration(nullptr, FALSE);
  });
  EXPECT_EQ(warnings.count(), 0);
}

// A close guard that hands on the answer of the page's closeCheck, which the
// test gives, and a decision that keeps the window open on "keep" and records
// what it was asked.
constexpr const char* answering_guard = R"(
  const check = globalThis.closeCheck;
  return typeof check === "function" ? await check() : "no check";)";

constexpr const char* answering_page = R"(
  globalThis.asked = 0;
  globalThis.closeCheck = () => {
    globalThis.asked += 1;
    return new Promise((resolve) => { globalThis.answerClose = resolve; });
  };
  return true;)";

struct Decided {
  std::string answer;
  CloseCause cause;
  bool operator==(const Decided&) const = default;
};

WebKitWebView* answering_page_ready(App& app, std::vector<Decided>& decided) {
  app.set_close_guard(answering_guard);
  app.set_close_decision([&decided](std::string_view answer, CloseCause cause) {
    decided.push_back({std::string(answer), cause});
    return answer != "keep";
  });
  WebKitWebView* view = app.window("main")->web_view();
  EXPECT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(run_js(view, answering_page), "true");
  return view;
}

void answer_close(WebKitWebView* view, const std::string& answer_script) {
  const std::string script = "globalThis.answerClose(" + answer_script + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The user's close that the guard's answer refuses leaves the window open; the
// next close asks the guard again and closes on its answer.
TEST(Close, AUserCloseThatTheAnswerRefusesKeepsTheWindowAndTheNextCloseAsksAgain) {
  Host host;
  std::vector<Decided> decided;
  const int status = host.run([&](App& app) {
    WebKitWebView* view = answering_page_ready(app, decided);
    gtk_window_close(app.window("main")->gtk_window());
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
    answer_close(view, "'keep'");
    ASSERT_TRUE(run_until([&] { return decided.size() == 1; }));
    // A round trip to the page: a close on its way would have gone by now.
    ASSERT_EQ(run_js(view, "return 0;"), "0");
    ASSERT_NE(app.window("main"), nullptr);
    EXPECT_FALSE(host.probe().exit_heard());

    gtk_window_close(app.window("main")->gtk_window());
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "2"; }));
    answer_close(view, "'close'");
    EXPECT_TRUE(window_gone(app));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(decided, (std::vector<Decided>{{"keep", CloseCause::user}, {"close", CloseCause::user}}));
}

// What reaches the decision: the guard's text, or nothing when the guard gave
// no text; a close by a stop signal ends whatever the decision says.
TEST(Close, AStopSignalClosesWhateverTheAnswerAndTheDecisionHearsWhy) {
  struct Row {
    const char* answer_script;  // what the page's check resolves to
    const char* decided;        // the text the decision is given
  };
  const Row rows[] = {{"'keep'", "keep"}, {"false", ""}, {"Promise.reject(new Error('broken'))", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer_script);
    Host host;
    std::vector<Decided> decided;
    const int status = host.run([&](App& app) {
      WebKitWebView* view = answering_page_ready(app, decided);
      std::raise(SIGTERM);
      ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
      answer_close(view, row.answer_script);
      EXPECT_TRUE(window_gone(app));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decided, (std::vector<Decided>{{row.decided, CloseCause::stop_signal}}));
  }
}

// Page script that sends `count` commands at once, small and large, to the
// probe and the shell's events, and counts their answers and failures.
std::string flood(int count) {
  return R"(
    const ipc = window.__TINDREL_IPC__;
    globalThis.answered = 0;
    globalThis.failed = 0;
    const body = new Uint8Array(4096).fill(7);
    const sends = [
      () => ipc.invoke("probe_echo", { n: 1 }),
      () => ipc.invoke("probe_bytes", body),
      () => ipc.invoke("store_set", { rid: 1, key: "k", value: "v".repeat(2048) }),
      () => ipc.invoke("event_subscribe", { event: "menu:new", target: { kind: "Any" }, handler: 1 })
          .then((id) => ipc.invoke("event_unsubscribe", { event: "menu:new", eventId: id })),
    ];
    for (let i = 0; i < )" + std::to_string(count) + R"(; ++i) {
      sends[i % sends.length]().then(() => { globalThis.answered += 1; }, () => { globalThis.failed += 1; });
    }
    return true;)";
}

// Thousands of commands under way while the window closes: every one that
// reaches the shell is answered on the main loop or its page has gone, and
// the run ends as a close does.
TEST(Close, AFloodOfCommandsWhileTheWindowClosesEndsTheRunWithZero) {
  Host host;
  int answered_before_close = 0;
  const int status = host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    ASSERT_EQ(run_js(view, flood(6000)), "true");
    ASSERT_TRUE(run_until([&] {
      answered_before_close = run_js_json(view, "return globalThis.answered;").get<int>();
      return answered_before_close >= 500;
    }));
    gtk_window_close(app.window("main")->gtk_window());
    EXPECT_TRUE(window_gone(app));
  });
  EXPECT_EQ(status, 0);
  EXPECT_GE(answered_before_close, 500);
  EXPECT_TRUE(host.probe().exit_heard());
}

}  // namespace
}  // namespace tindrel::runtime::testing
