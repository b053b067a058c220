// The program's menu bar and what its items do: menu events for the page, the
// About box and the two web pages.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/menu.hpp"

namespace tindrel::shell {

using runtime::App;
using runtime::Done;
using runtime::Result;

// One entry of a menu, as constant data.
struct MenuSpec {
  enum class Kind { item, separator, quit, submenu };
  Kind kind;
  std::string_view id;           // items only
  std::string_view label;        // not for separators
  std::string_view accelerator;  // items only; may be empty
  std::span<const MenuSpec> entries = {};  // submenus only
};

// File, Edit, View and Help, in display order.
std::span<const MenuSpec> app_menu_layout() noexcept;

// Builds the bar entry by entry; the first entry that cannot be made stops it
// with that entry's error, and nothing made so far is kept.
Result<std::unique_ptr<runtime::MenuBar>> build_menu_bar(std::span<const MenuSpec> menus);

// Builds `menus`, installs the bar for the whole application and registers
// handle_menu_event. Fails with the first error met, registering nothing.
Result<Done> install_app_menu(App& app, std::span<const MenuSpec> menus);

// The setup hook: install_app_menu with the program's own menu.
Result<Done> setup_app_menu(App& app);

// Turns one menu activation into a menu event for the page, the About box or
// a web page in the desktop's browser. Never waits for the user or a page.
void handle_menu_event(App& app, std::string_view item_id);

// The About box's text: six lines, the last the maker's web address.
std::string about_text();

// Asks the dialogs service to show the About box once this handler returns;
// the user's answer is not needed.
void show_about_box(App& app);

// Opens `url` with the desktop's default handler; a failure shows nothing.
void open_external_page(App& app, std::string_view url);

}  // namespace tindrel::shell
