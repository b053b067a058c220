// The menu as built: entries, the bar, and the reading of accelerator texts.
// Pure logic; the GTK side lives in menu_gtk.cpp.
#include <set>

#include "tindrel/runtime/menu.hpp"

namespace tindrel::runtime {
namespace {

// Only spaces and tabs count as blanks. An all-blank or empty token comes back empty, which
// read_accelerator rejects. For example, " Ctrl " becomes "Ctrl".
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Compares in ASCII only, so "CTRL" and "ctrl" match, while non-ASCII letters must match exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  }
  return true;
}

// The one key of an accelerator, or 0 when the token names none we know.
char key_of(std::string_view token) {
  if (token.size() != 1) return 0;
  const char c = token.front();
  // Letters are folded to lower case, so "Ctrl+S" and "Ctrl+s" store the same key 's'.
  if (g_ascii_isalpha(c)) return g_ascii_tolower(c);
  if (g_ascii_isdigit(c) || c == '-' || c == '=') return c;
  return 0;
}

// The first item id met twice, if any.
std::optional<std::string> repeated_item_id(const std::vector<MenuEntry>& entries, std::set<std::string>& seen) {
  // One `seen` set spans the whole tree, depth first, so an id repeated in two different submenus
  // is still caught. Only items enter the set, so the empty ids of the other kinds never clash.
  for (const MenuEntry& entry : entries) {
    if (entry.kind() == MenuEntry::Kind::item && !seen.insert(entry.id()).second) return entry.id();
    if (auto repeated = repeated_item_id(entry.entries(), seen)) return repeated;
  }
  return std::nullopt;
}

}  // namespace

// Traced: "Ctrl+Shift+S" gives the tokens "Ctrl", "Shift" and "S", so ctrl and shift are set and
// the key is 's'. "-" alone is a single key token. "Ctrl++" yields an empty token, so '+' itself
// can never be a key.
std::optional<Accelerator> read_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool have_key = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string_view token =
        trimmed(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // A token after the key fails, so modifiers must come first: "S+Ctrl" gives nothing. A
    // trailing "+", as in "Ctrl+", fails through its empty last token.
    if (token.empty() || have_key) return std::nullopt;
    if (equals_ignoring_case(token, "ctrl")) {
      accelerator.ctrl = true;
    } else if (equals_ignoring_case(token, "shift")) {
      accelerator.shift = true;
    } else if (const char key = key_of(token)) {
      accelerator.key = key;
      have_key = true;
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Modifiers alone, such as "Ctrl+Shift", give no accelerator.
  if (!have_key) return std::nullopt;
  return accelerator;
}

Result<MenuEntry> make_menu_item(std::string id, std::string label, bool enabled, std::string_view accelerator) {
  // The id is checked first, so an entry with neither id nor label reports the missing id.
  if (id.empty()) return config::fail(Error{"a menu item needs an id (label \"" + label + "\")"});
  if (label.empty()) return config::fail(Error{"the menu item \"" + id + "\" needs a label"});
  MenuEntry entry(MenuEntry::Kind::item);
  entry.id_ = std::move(id);
  entry.label_ = std::move(label);
  entry.enabled_ = enabled;
  // An unreadable or empty text leaves the item without an accelerator and never makes it fail.
  entry.accelerator_ = read_accelerator(accelerator);
  return entry;
}

Result<MenuEntry> make_separator() { return MenuEntry(MenuEntry::Kind::separator); }

Result<MenuEntry> make_quit_item(std::string label) {
  if (label.empty()) return config::fail(Error{"the Quit item needs a label"});
  MenuEntry entry(MenuEntry::Kind::quit);
  entry.label_ = std::move(label);
  return entry;
}

// The children are not checked here; repeated item ids are found only by make_menu_bar.
Result<MenuEntry> make_submenu(std::string label, bool enabled, std::vector<MenuEntry> entries) {
  if (label.empty()) return config::fail(Error{"a submenu needs a label"});
  MenuEntry entry(MenuEntry::Kind::submenu);
  entry.label_ = std::move(label);
  entry.enabled_ = enabled;
  entry.entries_ = std::move(entries);
  return entry;
}

// The kinds of all top-level entries are checked before any ids. An empty list is accepted and
// gives an empty bar.
Result<std::unique_ptr<MenuBar>> make_menu_bar(std::vector<MenuEntry> submenus) {
  for (const MenuEntry& entry : submenus) {
    if (entry.kind() != MenuEntry::Kind::submenu) {
      return config::fail(Error{"the menu bar holds only submenus, not \"" + entry.label() + "\""});
    }
  }
  std::set<std::string> seen;
  if (auto repeated = repeated_item_id(submenus, seen)) {
    return config::fail(Error{"two menu items share the id \"" + *repeated + "\""});
  }
  // The constructor is private and make_menu_bar is its friend, so the bar is built here with new
  // rather than std::make_unique.
  return std::unique_ptr<MenuBar>(new MenuBar(std::move(submenus)));
}

}  // namespace tindrel::runtime
