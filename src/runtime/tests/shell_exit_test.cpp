// How the application ends: status 0 when its last window closes, after the
// services have heard of it; status 101 with a message when it cannot start.
#include <gtest/gtest.h>

#include <csignal>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

TEST(Exit, ClosingTheLastWindowEndsTheLoopWithZeroAfterTheServicesHeard) {
  Host host;
  bool services_heard_before_end = false;
  const int status = host.run([&](App& app) {
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(app.window("main")->gtk_window())); }));
    gtk_window_close(app.window("main")->gtk_window());
    ASSERT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
    services_heard_before_end = host.probe().exit_heard();
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(services_heard_before_end);
  EXPECT_EQ(host.events, (std::vector<RunEvent>{RunEvent::ready, RunEvent::exit_requested, RunEvent::exit}));
}

TEST(Exit, OneOfTwoWindowsClosingKeepsTheApplicationRunning) {
  Host host;
  host.run([&](App& app) {
    config::WindowSpec second;
    second.label = "probe";
    ASSERT_TRUE(app.create_window(second));
    gtk_window_close(app.window("probe")->gtk_window());
    ASSERT_TRUE(run_until([&] { return app.window("probe") == nullptr; }));
    EXPECT_FALSE(host.probe().exit_heard());
    EXPECT_EQ(host.events, std::vector<RunEvent>{RunEvent::ready});
  });
}

// Sends the probe a command that does not end, once the page is ready; answers
// the page's view once the command is under way, or nullptr.
WebKitWebView* start_stuck_command(App& app, Host& host) {
  WebKitWebView* view = app.window("main")->web_view();
  if (!wait_for_title(view, "ready")) return nullptr;
  webkit_web_view_evaluate_javascript(view, "window.__TINDREL_IPC__.invoke('probe_stuck', {});", -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return run_until([&] { return host.probe().stuck(); }) ? view : nullptr;
}

// A logout or a kill closes the window through its close guard, keeps the
// change under way, and ends the run with 0.
TEST(Exit, AStopSignalClosesThroughTheGuardAndKeepsTheCommandUnderWay) {
  Host host;
  const int status = host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    app.set_close_guard(R"(
      globalThis.asked = (globalThis.asked || 0) + 1;
      await new Promise((resolve) => { globalThis.finish = resolve; });)");
    webkit_web_view_evaluate_javascript(
        view, "window.__TINDREL_IPC__.invoke('probe_hold', { value: 'x'.repeat(32 * 1024 * 1024) });", -1, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(run_until([&] { return host.probe().hold_started(); }));
    std::raise(SIGTERM);
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
    ASSERT_NE(app.window("main"), nullptr);
    EXPECT_FALSE(host.probe().exit_heard());
    webkit_web_view_evaluate_javascript(view, "globalThis.finish();", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host.probe().exit_heard());
  EXPECT_TRUE(host.probe().hold_finished_at_exit());
}

// Ends the run as a second stop signal does while the close waits for its
// guard, with a command stuck in the probe; answers the exit status.
int end_at_once_with_a_stuck_command(Host& host, int second_signal) {
  return host.run([&](App& app) {
    app.set_close_guard(R"(
      globalThis.asked = (globalThis.asked || 0) + 1;
      await new Promise(() => {});)");
    WebKitWebView* view = start_stuck_command(app, host);
    ASSERT_NE(view, nullptr);
    std::raise(SIGTERM);
    ASSERT_TRUE(run_until([&] { return run_js(view, "return globalThis.asked;") == "1"; }));
    std::raise(second_signal);
    EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
  });
}

// A second stop signal while the close waits for its guard ends the run at
// once: the window goes without the guard's answer, the exit waits for no
// command, and the services still hear of it.
TEST(Exit, ASecondStopSignalDuringTheCloseEndsAtOnce) {
  for (const int second : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(second);
    Host host;
    int status = -1;
    const std::string errors = stderr_of([&] { status = end_at_once_with_a_stuck_command(host, second); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.probe().exit_heard());
    EXPECT_NE(errors.find(": closing with 1 command unfinished after waiting 0 s for it\n"), std::string::npos)
        << errors;
  }
}

// A command the exit gave up on may still reach its application through its
// service once the run has ended and the application's owner has let go: the
// application is left to the process's end, never destroyed under it.
TEST(Exit, ACommandGivenUpOnStillReachesItsApplicationAfterTheOwnerLetGo) {
  ProbeService* probe = nullptr;
  std::string data_dir;
  {
    Host host;
    probe = &host.probe();
    data_dir = host.app().app_data_dir();
    stderr_of([&] { EXPECT_EQ(end_at_once_with_a_stuck_command(host, SIGTERM), 0); });
  }
  // The probe, like every service whose command was given up on, outlives the host.
  EXPECT_EQ(probe->release_stuck_and_reach_app(), data_dir);
}

// A command that does not end cannot keep the program from closing: the exit
// gives up on it after a while, says so, and the services still do their exit work.
TEST(Exit, ACommandThatNeverEndsIsGivenUpOnAndNamedOnStandardError) {
  Host host;
  int status = -1;
  const std::string errors = stderr_of([&] {
    status = host.run([&](App& app) {
      ASSERT_NE(start_stuck_command(app, host), nullptr);
      gtk_window_close(app.window("main")->gtk_window());
      EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(host.probe().exit_heard());
  EXPECT_NE(errors.find(": closing with 1 command unfinished after waiting 8 s for it\n"), std::string::npos)
      << errors;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run_host(std::vector<std::string> arguments, bool with_display) {
  std::vector<char*> argv{const_cast<char*>(TINDREL_SHELL_HOST)};
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  GStrvPtr env(g_get_environ());
  if (!with_display) env.reset(g_environ_unsetenv(env.release(), "DISPLAY"));
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait_status = 0;
  Outcome outcome;
  if (g_spawn_sync(nullptr, argv.data(), env.get(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait_status,
                   nullptr)) {
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  const GCharPtr owned_out(out), owned_err(err);
  outcome.out = out ? out : "";
  outcome.err = err ? err : "";
  return outcome;
}

TEST(Exit, WithoutADisplayTheBuildFailsWith101AndTheBackendMessage) {
  const Outcome outcome = run_host({}, false);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_TRUE(outcome.err.starts_with("Failed to initialize gtk backend!: ")) << outcome.err;
}

TEST(Exit, AFailingSetupHookStopsWith101AfterTheWindowExists) {
  const Outcome outcome = run_host({"fail-setup"}, true);
  EXPECT_EQ(outcome.status, 101);
  EXPECT_NE(outcome.err.find("Failed to setup app: the menu could not be built"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace tindrel::runtime::testing
