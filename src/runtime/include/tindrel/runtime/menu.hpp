// The native menu layer: items, separators, the standard Quit item, submenus and
// the menu bar, shown in GTK windows with their keyboard accelerators.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <gtk/gtk.h>

namespace tindrel::runtime {

class Window;

// The menu bar as built (the menu layer fills in its entries; see menu.cpp).
class MenuBar;

// A menu bar shown in one window: its widget at the top and its accelerators.
// Destroying it takes both away again.
class MenuInstallation {
 public:
  virtual ~MenuInstallation() = default;
};

// Shows `bar` in `window`. Every activation of an item, by click or accelerator,
// calls `activate` on the main thread with the item's id.
std::unique_ptr<MenuInstallation> install_menu_bar(const MenuBar& bar, Window& window,
                                                   std::function<void(std::string_view item_id)> activate);

}  // namespace tindrel::runtime
