// How the application ends: status 0 when its last window closes, after the
// services have heard of it; status 101 with a message when it cannot start.
#include <gtest/gtest.h>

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
