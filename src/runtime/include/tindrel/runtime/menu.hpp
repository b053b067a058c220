// The native menu layer: items, separators, the standard Quit item, submenus and
// the menu bar, shown in GTK windows with their keyboard accelerators.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime {

using config::Error;
using config::Result;

class Window;

// A key with its modifiers, as read from an accelerator text. `key` is a
// lower-case ASCII letter, a digit, '-' (the Minus key) or '=' (the Equal key).
struct Accelerator {
  char key = 0;
  bool ctrl = false;
  bool shift = false;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Reads texts such as "Ctrl+Shift+S" or "-": split at every "+", each token
// trimmed of blanks, modifier names "Ctrl" and "Shift" in any case, then exactly
// one key. Anything it cannot read gives no accelerator; that is never an error.
std::optional<Accelerator> read_accelerator(std::string_view text);

// One entry of a menu: an item, a separator, the standard Quit item or a submenu.
class MenuEntry {
 public:
  enum class Kind { item, separator, quit, submenu };

  Kind kind() const noexcept { return kind_; }
  // The item's id; empty for the other kinds, which nothing activates.
  const std::string& id() const noexcept { return id_; }
  const std::string& label() const noexcept { return label_; }
  bool enabled() const noexcept { return enabled_; }
  const std::optional<Accelerator>& accelerator() const noexcept { return accelerator_; }
  // A submenu's entries in display order; empty for the other kinds.
  const std::vector<MenuEntry>& entries() const noexcept { return entries_; }

 private:
  friend Result<MenuEntry> make_menu_item(std::string, std::string, bool, std::string_view);
  friend Result<MenuEntry> make_separator();
  friend Result<MenuEntry> make_quit_item(std::string);
  friend Result<MenuEntry> make_submenu(std::string, bool, std::vector<MenuEntry>);

  explicit MenuEntry(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::string id_;
  std::string label_;
  bool enabled_ = true;
  std::optional<Accelerator> accelerator_;
  std::vector<MenuEntry> entries_;
};

// An item reported by `id` when activated. `accelerator` is read with
// read_accelerator; an empty or unreadable text gives an item without one.
// Fails for an empty id or label.
Result<MenuEntry> make_menu_item(std::string id, std::string label, bool enabled,
                                 std::string_view accelerator = {});
Result<MenuEntry> make_separator();
// Part of a menu as built; this platform makes no widget for it, so it can be
// neither seen nor activated and closing the window is the way out.
Result<MenuEntry> make_quit_item(std::string label);
// Fails for an empty label.
Result<MenuEntry> make_submenu(std::string label, bool enabled, std::vector<MenuEntry> entries);

// The menu bar as built: its submenus in order.
class MenuBar {
 public:
  const std::vector<MenuEntry>& submenus() const noexcept { return submenus_; }

 private:
  friend Result<std::unique_ptr<MenuBar>> make_menu_bar(std::vector<MenuEntry>);
  explicit MenuBar(std::vector<MenuEntry> submenus) : submenus_(std::move(submenus)) {}
  std::vector<MenuEntry> submenus_;
};

// Fails when an entry is not a submenu, or when two items share an id (an
// activation must name exactly one item).
Result<std::unique_ptr<MenuBar>> make_menu_bar(std::vector<MenuEntry> submenus);

// A menu bar shown in one window: its widget at the top and its accelerators.
// Destroying it takes both away again; destroy it before the window.
class MenuInstallation {
 public:
  virtual ~MenuInstallation() = default;
};

// Shows `bar` in `window`. Every activation of an item, by click or accelerator,
// calls `activate` on the main thread with the item's id. Keys without Ctrl go
// to the focused page first and activate their item only when the page leaves
// them unhandled, so typing into a field of the page is never taken away.
std::unique_ptr<MenuInstallation> install_menu_bar(const MenuBar& bar, Window& window,
                                                   std::function<void(std::string_view item_id)> activate);

}  // namespace tindrel::runtime
