// The program as assembled, in a real window on the real page: its menu keys
// reach the editor, typing stays in the page's fields, a close waits for the
// page's library, and a menu that cannot be built stops the start.
#include <gtest/gtest.h>

#include <csignal>

#include "../app_menu.hpp"
#include "../program.hpp"
#include "shell_support.hpp"
#include "xdotool.hpp"

namespace tindrel::shell {
namespace {

using runtime::testing::run_js_json;
using runtime::testing::run_until;
using runtime::testing::stderr_of;
using tindrel::testing::xdotool;

// Runs the program's builder over the real context, with `scenario` once the
// window "main" exists; answers the exit status.
int run_program(runtime::AppBuilder builder, const std::function<void(App&)>& scenario) {
  auto built = std::move(builder).build(config::build_app_context(config::embedded_asset_table()));
  if (!built) {
    ADD_FAILURE() << built.error().message;
    return -1;
  }
  return built.value()->run([&](App& app, runtime::RunEvent event) {
    if (event != runtime::RunEvent::ready) return;
    scenario(app);
    app.request_exit(0);
  });
}

// The page's requested zoom as its tool panel shows it ("Zoom: 40x"), or null.
constexpr const char* zoom_shown = R"(
  const label = [...document.querySelectorAll("div, span, p, label")]
      .find((e) => e.childElementCount === 0 && /^Zoom: \d+x$/.test(e.textContent));
  return label ? Number(label.textContent.match(/\d+/)[0]) : null;)";

TEST(Program, MinusZoomsOutUnlessTypedIntoAField) {
  const int status = run_program(program_builder(), [](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(run_until([&] { return run_js_json(view, zoom_shown) == 40; }));
    // Keyboard focus follows the pointer: put it over the page's header.
    xdotool({"mousemove", "960", "200"});
    ASSERT_TRUE(run_until([&] { return gtk_window_is_active(app.window("main")->gtk_window()); }));
    gtk_widget_grab_focus(GTK_WIDGET(view));

    // The page subscribes to menu events once it has started; until then a key
    // is lost, so press until one arrives.
    ASSERT_TRUE(run_until([&] {
      xdotool({"key", "minus"});
      return run_until([&] { return run_js_json(view, zoom_shown) != 40; }, G_USEC_PER_SEC);
    }));
    ASSERT_EQ(run_js_json(view, zoom_shown), 38);

    // Asked until it holds: the page may take the view's focus after a first call and drop it.
    ASSERT_TRUE(run_until([&] {
      return run_js_json(view, "const name = document.querySelector('input.pp-name'); name.focus();"
                               " return document.hasFocus() && document.activeElement === name") == true;
    }));
    xdotool({"key", "ctrl+a", "x", "minus", "y"});
    ASSERT_TRUE(run_until([&] { return run_js_json(view, "return document.querySelector('input.pp-name').value") == "x-y"; }));

    // Out of the field again; reports come in key order, so once this one has
    // zoomed, the "-" typed above is known to have zoomed nothing.
    run_js_json(view, "document.activeElement.blur()");
    xdotool({"key", "minus"});
    EXPECT_TRUE(run_until([&] { return run_js_json(view, zoom_shown) == 36; }));
    xdotool({"key", "ctrl+equal"});
    EXPECT_TRUE(run_until([&] { return run_js_json(view, zoom_shown) == 38; }));
  });
  EXPECT_EQ(status, 0);
}

TEST(Program, ClosingTheWindowWithItsMenuBarEndsTheRunWith0) {
  bool closed = false;
  auto built = program_builder().build(config::build_app_context(config::embedded_asset_table()));
  ASSERT_TRUE(built.ok()) << built.error().message;
  const int status = built.value()->run([&](App& app, runtime::RunEvent event) {
    if (event != runtime::RunEvent::ready) return;
    GtkWindow* window = app.window("main")->gtk_window();
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    gtk_window_close(window);  // as the window manager's close button does
    closed = run_until([&] { return app.window("main") == nullptr; });
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(status, 0);
}

// The program hands the window shell the page's library as its close guard: a
// close waits while the library has a change under way.
TEST(Program, ClosingWaitsForThePagesLibrary) {
  const int status = run_program(program_builder(), [](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(run_until([&] { return run_js_json(view, "return typeof globalThis.tindrelLibraryCloseCheck;") == "function"; }));
    // The library's own wait, held until the test lets it end.
    ASSERT_EQ(run_js_json(view, R"(
      globalThis.asked = 0;
      globalThis.tindrelLibraryCloseCheck = () => {
        globalThis.asked += 1;
        return new Promise((resolve) => { globalThis.finishLibrary = () => resolve('{"close": true}'); });
      };
      return true;)"), true);
    gtk_window_close(app.window("main")->gtk_window());
    ASSERT_TRUE(run_until([&] { return run_js_json(view, "return globalThis.asked;") == 1; }));
    ASSERT_NE(app.window("main"), nullptr);
    webkit_web_view_evaluate_javascript(view, "globalThis.finishLibrary();", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
  });
  EXPECT_EQ(status, 0);
}

// The program reads the library's answer to a close: under a stop signal it
// ends all the same and names each project the page could not save.
TEST(Program, AStopSignalEndsDespiteAFailedChangeAndNamesTheUnsavedProjects) {
  int status = -1;
  const std::string errors = stderr_of([&] {
    status = run_program(program_builder(), [](App& app) {
      // In place of the page's library: a change that has just failed.
      app.set_close_guard(R"(
        return JSON.stringify({close: false, unsaved: ["Quay", "Moor"], reason: "the library is in use"});)");
      std::raise(SIGTERM);
      EXPECT_TRUE(run_until([&] { return app.window("main") == nullptr; }));
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(errors.find("Tindrel Studio: the project \"Quay\" was not saved: the library is in use\n"
                        "Tindrel Studio: the project \"Moor\" was not saved: the library is in use\n"),
            std::string::npos)
      << errors;
}

TEST(Program, AMenuThatCannotBeBuiltStopsTheStartWith101) {
  static constexpr MenuSpec unlabelled[] = {{MenuSpec::Kind::item, "open", "", "Ctrl+O"}};
  static constexpr MenuSpec broken[] = {{MenuSpec::Kind::submenu, {}, "File", {}, unlabelled}};
  bool window_existed = false;
  bool scenario_ran = false;
  int status = -1;
  runtime::AppBuilder builder;
  builder.setup([&](App& app) {
    window_existed = app.window("main") != nullptr;
    return install_app_menu(app, broken);
  });
  const std::string errors = stderr_of([&] {
    status = run_program(std::move(builder), [&](App&) { scenario_ran = true; });
  });
  EXPECT_EQ(status, 101);
  EXPECT_TRUE(window_existed);
  EXPECT_FALSE(scenario_ran);
  EXPECT_NE(errors.find("Failed to setup app: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("open"), std::string::npos) << "names the entry: " << errors;
}

}  // namespace
}  // namespace tindrel::shell
