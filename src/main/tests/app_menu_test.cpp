// The program's menu and its dispatch, against an App that records requests.
#include <gtest/gtest.h>

#include "../app_menu.hpp"
#include "fake_app.hpp"
#include "tindrel/config/settings.hpp"

namespace tindrel::shell {
namespace {

using testing::Emitted;
using testing::FakeApp;
using runtime::MenuEntry;

// Each id is dispatched twice on a fresh FakeApp, so the test expects exactly two identical events
// and no dialog or opener use. The five export items share the event "menu:export" and differ only
// in their format payload; every other item carries a null payload.
TEST(MenuDispatch, EachEmittingItemSendsExactlyOneEvent) {
  const std::pair<std::string_view, Emitted> cases[] = {
      {"new", {"menu:new", nullptr}},
      {"open", {"menu:open", nullptr}},
      {"save", {"menu:save", nullptr}},
      {"save_as", {"menu:save_as", nullptr}},
      {"export_png", {"menu:export", "png"}},
      {"export_jpg", {"menu:export", "jpg"}},
      {"export_svg", {"menu:export", "svg"}},
      {"export_json", {"menu:export", "json"}},
      {"export_html", {"menu:export", "html"}},
      {"undo", {"menu:undo", nullptr}},
      {"redo", {"menu:redo", nullptr}},
      {"zoom_in", {"menu:zoom_in", nullptr}},
      {"zoom_out", {"menu:zoom_out", nullptr}},
      {"toggle_grid", {"menu:toggle_grid", nullptr}},
      {"toggle_dark", {"menu:toggle_dark", nullptr}},
  };
  for (const auto& [id, event] : cases) {
    FakeApp app;
    handle_menu_event(app, id);
    handle_menu_event(app, id);
    EXPECT_EQ(app.emitted, (std::vector<Emitted>{event, event})) << id;
    EXPECT_TRUE(app.dialogs.shown.empty() && app.opener.opened.empty()) << id;
  }
}

// Docs and website go to the opener in call order, and about shows a message box; none of them
// emit to the page. With the opener failing, nothing is emitted and no exit is requested, so a
// failed open goes unreported.
TEST(MenuDispatch, HelpItemsStayInTheShell) {
  FakeApp app;
  app.opener.fails = true;  // a desktop without a browser: nothing to report
  handle_menu_event(app, "docs");
  handle_menu_event(app, "website");
  handle_menu_event(app, "about");
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_EQ(app.opener.opened, (std::vector<std::string>{std::string(config::settings::docs_url),
                                                         std::string(config::settings::website_url)}));
  ASSERT_EQ(app.dialogs.shown.size(), 1u);
  const runtime::MessageBox& box = app.dialogs.shown.front();
  EXPECT_EQ(box.title, "About Tindrel Studio");
  EXPECT_EQ(box.message, about_text());
  EXPECT_EQ(box.kind, runtime::MessageKind::info);
  // An empty closer means the about box was shown with no on-closed callback.
  EXPECT_FALSE(app.dialogs.closers.front()) << "the box's answer is not waited for";
  EXPECT_TRUE(app.exit_requests.empty());
}

// Ids are matched exactly: another case, a trailing space, the bare "export", the "quit" id and an
// event name all do nothing.
TEST(MenuDispatch, OtherIdsDoNothing) {
  FakeApp app;
  for (std::string_view id : {"", "quit", "File", "SAVE", "save ", "export", "menu:save"}) handle_menu_event(app, id);
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_TRUE(app.dialogs.shown.empty());
  EXPECT_TRUE(app.opener.opened.empty());
  EXPECT_TRUE(app.exit_requests.empty());
}

// FakeApp records an event before it fails, so a size of 2 shows that "redo" was still tried after
// the failed "undo", and that the failure asked for no exit.
TEST(MenuDispatch, AFailedEmissionIsDroppedAndTheNextStillGoes) {
  FakeApp app;
  app.emit_fails = true;
  handle_menu_event(app, "undo");
  handle_menu_event(app, "redo");
  EXPECT_EQ(app.emitted.size(), 2u);
  EXPECT_TRUE(app.exit_requests.empty());
}

// When there is no "main" window, the menu code requests exit status 101 and emits nothing.
TEST(MenuDispatch, WithoutTheMainWindowTheProgramStopsWith101) {
  FakeApp app;
  app.has_main_window = false;
  handle_menu_event(app, "save");
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_EQ(app.exit_requests, std::vector<int>{101});
}

TEST(AboutText, SixLinesEndingWithTheWebsite) {
  const std::string expected = "Tindrel Studio v1.1.0\n\nA fun pixel art creation app with dual-layer canvas.\n\n"
                               "Made with care by Quenbry.\n" +
                               std::string(config::settings::website_url);
  EXPECT_EQ(about_text(), expected);
}

// The bar as built, one line per entry: kind, id, label, accelerator.
void describe(const MenuEntry& entry, const std::string& indent, std::vector<std::string>& out) {
  // Flattens an entry and its children depth first, indenting each level by two spaces.
  // Accelerators show as "C" for ctrl, then "S" for shift, then the key; for example, save_as with
  // ctrl and shift and "s" gives "CSs".
  std::string line = indent;
  switch (entry.kind()) {
    case MenuEntry::Kind::separator: line += "---"; break;
    case MenuEntry::Kind::quit: line += "quit " + entry.label(); break;
    case MenuEntry::Kind::submenu: line += "[" + entry.label() + "]"; break;
    case MenuEntry::Kind::item:
      line += entry.id() + " " + entry.label();
      if (const auto& a = entry.accelerator()) {
        line += std::string(" ") + (a->ctrl ? "C" : "") + (a->shift ? "S" : "") + a->key;
      }
      break;
  }
  if (!entry.enabled()) line += " (disabled)";
  out.push_back(line);
  for (const MenuEntry& child : entry.entries()) describe(child, indent + "  ", out);
}

// "Zoom Out -" has neither C nor S: its accelerator is the bare minus key. Quit appears as its own
// kind and has no id in the listing. The installed handler is checked to dispatch like
// handle_menu_event.
TEST(SetupAppMenu, InstallsTheWholeBarAndTheHandler) {
  FakeApp app;
  ASSERT_TRUE(setup_app_menu(app).ok());
  ASSERT_TRUE(app.menu_bar);
  std::vector<std::string> shape;
  for (const MenuEntry& submenu : app.menu_bar->submenus()) describe(submenu, "", shape);
  const std::vector<std::string> expected = {
      "[File]",
      "  new New Cn",
      "  open Open... Co",
      "  ---",
      "  save Save Cs",
      "  save_as Save As... CSs",
      "  ---",
      "  [Export]",
      "    export_png Export as PNG",
      "    export_jpg Export as JPG",
      "    export_svg Export as SVG",
      "    export_json Export as JSON",
      "    export_html Export as HTML",
      "  ---",
      "  quit Quit",
      "[Edit]",
      "  undo Undo Cz",
      "  redo Redo CSz",
      "[View]",
      "  zoom_in Zoom In C=",
      "  zoom_out Zoom Out -",
      "  ---",
      "  toggle_grid Toggle Grid Cg",
      "  toggle_dark Toggle Dark Mode Cd",
      "[Help]",
      "  about About Tindrel Studio",
      "  docs Documentation",
      "  website Visit Website",
  };
  EXPECT_EQ(shape, expected);

  ASSERT_TRUE(app.menu_handler);
  app.menu_handler(app, "export_svg");
  EXPECT_EQ(app.emitted, (std::vector<Emitted>{{"menu:export", "svg"}}));
}

// An item with an empty label ("open") makes the install fail with a message that names its id.
// Neither the bar nor the handler may be registered, even though the entry before it is valid. A
// refused menu bar must also leave the handler unset.
TEST(SetupAppMenu, TheFirstFailureStopsItWithNothingRegistered) {
  static constexpr MenuSpec broken_entries[] = {
      {MenuSpec::Kind::item, "new", "New", "Ctrl+N"},
      {MenuSpec::Kind::item, "open", "", "Ctrl+O"},
  };
  static constexpr MenuSpec broken[] = {{MenuSpec::Kind::submenu, {}, "File", {}, broken_entries}};
  FakeApp app;
  auto result = install_app_menu(app, broken);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("open"), std::string::npos) << result.error().message;
  EXPECT_FALSE(app.menu_bar);
  EXPECT_FALSE(app.menu_handler);

  FakeApp refusing;
  refusing.menu_bar_refused = true;
  EXPECT_FALSE(setup_app_menu(refusing).ok());
  EXPECT_FALSE(refusing.menu_handler);
}

}  // namespace
}  // namespace tindrel::shell
