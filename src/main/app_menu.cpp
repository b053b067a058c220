// The program's menu bar and the dispatch of its activations.
#include "app_menu.hpp"

#include <cstdio>
#include <optional>
#include <vector>

#include "tindrel/config/settings.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::shell {
namespace {

using Kind = MenuSpec::Kind;
using runtime::MenuEntry;

// Makes a plain item. The accelerator defaults to empty.
constexpr MenuSpec item(std::string_view id, std::string_view label, std::string_view accelerator = {}) {
  return {Kind::item, id, label, accelerator};
}
constexpr MenuSpec separator{Kind::separator, {}, {}, {}};
// Makes a submenu. It has no id; its children come from a static constexpr array.
constexpr MenuSpec submenu(std::string_view label, std::span<const MenuSpec> entries) {
  return {Kind::submenu, {}, label, {}, entries};
}

constexpr MenuSpec export_entries[] = {
    item("export_png", "Export as PNG"),   item("export_jpg", "Export as JPG"),
    item("export_svg", "Export as SVG"),   item("export_json", "Export as JSON"),
    item("export_html", "Export as HTML"),
};
// Quit has its own kind and no id; build_entry makes it with make_quit_item, not make_menu_item.
constexpr MenuSpec file_entries[] = {
    item("new", "New", "Ctrl+N"),
    item("open", "Open...", "Ctrl+O"),
    separator,
    item("save", "Save", "Ctrl+S"),
    item("save_as", "Save As...", "Ctrl+Shift+S"),
    separator,
    submenu("Export", export_entries),
    separator,
    {Kind::quit, {}, "Quit", {}},
};
constexpr MenuSpec edit_entries[] = {
    item("undo", "Undo", "Ctrl+Z"),
    item("redo", "Redo", "Ctrl+Shift+Z"),
};
constexpr MenuSpec view_entries[] = {
    // "+" alone reads as no key at all; Ctrl with the key under "+" is the
    // usual zoom-in key and leaves typing alone.
    item("zoom_in", "Zoom In", "Ctrl+="),
    item("zoom_out", "Zoom Out", "-"),
    separator,
    item("toggle_grid", "Toggle Grid", "Ctrl+G"),
    item("toggle_dark", "Toggle Dark Mode", "Ctrl+D"),
};
constexpr MenuSpec help_entries[] = {
    item("about", "About Tindrel Studio"),
    item("docs", "Documentation"),
    item("website", "Visit Website"),
};
// Every top-level entry is a submenu; build_menu_bar turns each one into one entry of the bar.
constexpr MenuSpec menu_bar[] = {
    submenu("File", file_entries),
    submenu("Edit", edit_entries),
    submenu("View", view_entries),
    submenu("Help", help_entries),
};

// Leaf kinds return from the switch. A submenu falls out of it and builds its children
// recursively, depth first. The first child that fails returns its error, and the children already
// made are dropped.
Result<MenuEntry> build_entry(const MenuSpec& spec) {
  switch (spec.kind) {
    case Kind::item:
      // Every item is built enabled.
      return runtime::make_menu_item(std::string(spec.id), std::string(spec.label), true, spec.accelerator);
    case Kind::separator:
      return runtime::make_separator();
    case Kind::quit:
      return runtime::make_quit_item(std::string(spec.label));
    case Kind::submenu:
      break;
  }
  std::vector<MenuEntry> entries;
  for (const MenuSpec& child : spec.entries) {
    auto entry = build_entry(child);
    if (!entry) return config::fail(std::move(entry).error());
    entries.push_back(std::move(entry).value());
  }
  return runtime::make_submenu(std::string(spec.label), true, std::move(entries));
}

// Menu items whose activation becomes a menu event for the page; no payload
// means JSON null.
struct EmittingItem {
  std::string_view id;
  std::string_view event;
  std::optional<std::string_view> payload;
};

// Maps item ids to page events. The five export ids share the event "menu:export" and differ only
// in their format payload. Ids not listed here (about, docs, website) are handled after the table
// lookup.
constexpr EmittingItem emitting_items[] = {
    {"new", "menu:new", {}},
    {"open", "menu:open", {}},
    {"save", "menu:save", {}},
    {"save_as", "menu:save_as", {}},
    {"export_png", "menu:export", "png"},
    {"export_jpg", "menu:export", "jpg"},
    {"export_svg", "menu:export", "svg"},
    {"export_json", "menu:export", "json"},
    {"export_html", "menu:export", "html"},
    {"undo", "menu:undo", {}},
    {"redo", "menu:redo", {}},
    {"zoom_in", "menu:zoom_in", {}},
    {"zoom_out", "menu:zoom_out", {}},
    {"toggle_grid", "menu:toggle_grid", {}},
    {"toggle_dark", "menu:toggle_dark", {}},
};

template <class Service>
Service* service_of(App& app, config::Service kind) {
  // Gives null when the app has no such service or it is of another type; callers then do nothing.
  return dynamic_cast<Service*>(app.service(kind));
}

}  // namespace

std::span<const MenuSpec> app_menu_layout() noexcept { return menu_bar; }

Result<std::unique_ptr<runtime::MenuBar>> build_menu_bar(std::span<const MenuSpec> menus) {
  std::vector<MenuEntry> submenus;
  for (const MenuSpec& spec : menus) {
    auto entry = build_entry(spec);
    if (!entry) return config::fail(std::move(entry).error());
    submenus.push_back(std::move(entry).value());
  }
  return runtime::make_menu_bar(std::move(submenus));
}

Result<Done> install_app_menu(App& app, std::span<const MenuSpec> menus) {
  auto bar = build_menu_bar(menus);
  if (!bar) return config::fail(std::move(bar).error());
  // The bar is installed first; if that fails, its error returns before any handler is registered.
  auto installed = app.set_menu_bar(std::move(bar).value());
  if (!installed) return installed;
  // The handler is registered only after the bar is in place, so activations never arrive without
  // one.
  app.set_menu_handler(&handle_menu_event);
  return Done{};
}

Result<Done> setup_app_menu(App& app) { return install_app_menu(app, app_menu_layout()); }

void handle_menu_event(App& app, std::string_view item_id) {
  // This check comes before any dispatch; its absence ends the program with exit code 101.
  if (app.window("main") == nullptr) {
    // Menus live only in that window; without it the program is in no state to go on.
    std::fprintf(stderr, "tindrel-studio: internal error: a menu item was chosen with no window \"main\"\n");
    app.request_exit(101);
    return;
  }
  for (const EmittingItem& row : emitting_items) {
    // Linear scan. The first row whose id matches emits its event and ends the call.
    if (row.id != item_id) continue;
    // For example, "export_svg" gives "menu:export" with the JSON string "svg", and "undo" gives
    // "menu:undo" with null.
    const nlohmann::json payload = row.payload ? nlohmann::json(*row.payload) : nlohmann::json(nullptr);
    (void)app.emit(row.event, payload);  // no page listening is no failure worth telling
    return;
  }
  // Ids matching neither the table nor these three branches do nothing.
  if (item_id == "about") {
    show_about_box(app);
  } else if (item_id == "docs") {
    open_external_page(app, config::settings::docs_url);
  } else if (item_id == "website") {
    open_external_page(app, config::settings::website_url);
  }
}

std::string about_text() {
  // The website address from the settings is appended as the final line.
  return "Tindrel Studio v1.1.0\n"
         "\n"
         "A fun pixel art creation app with dual-layer canvas.\n"
         "\n"
         "Made with care by Quenbry.\n" +
         std::string(config::settings::website_url);
}

void show_about_box(App& app) {
  // With no dialogs service, no About box is shown.
  if (auto* dialogs = service_of<runtime::DialogService>(app, config::Service::dialogs)) {
    dialogs->show_message({about_text(), "About Tindrel Studio", runtime::MessageKind::info});
  }
}

void open_external_page(App& app, std::string_view url) {
  // With no opener service, nothing happens.
  if (auto* opener = service_of<runtime::OpenerService>(app, config::Service::opener)) {
    (void)opener->open_url(url);  // no browser on this desktop: nothing to show
  }
}

}  // namespace tindrel::shell
