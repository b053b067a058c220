// The application-wide menu bar: shown in every window, replaced as a whole,
// and reporting activations to the one handler.
#include <gtest/gtest.h>

#include "shell_support.hpp"
#include "tindrel/runtime/menu.hpp"

namespace tindrel::runtime::testing {
namespace {

// Builds a bar with one submenu labelled menu_label, holding one item whose id is item_id and
// whose label is "Item " followed by that id; each step's result is unwrapped with value().
std::unique_ptr<MenuBar> bar_with(const std::string& menu_label, const std::string& item_id) {
  std::vector<MenuEntry> items;
  items.push_back(make_menu_item(item_id, "Item " + item_id, true).value());
  std::vector<MenuEntry> menus;
  menus.push_back(make_submenu(menu_label, true, std::move(items)).value());
  return std::move(make_menu_bar(std::move(menus))).value();
}

// Every menu bar widget inside `widget`.
void collect_menu_bars(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  // A widget can be both a menu bar and a container, so matching it does not stop the descent into
  // its children.
  if (GTK_IS_MENU_BAR(widget)) found.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collect_menu_bars(GTK_WIDGET(c->data), found);
    // Frees only the list cells; the child widgets stay owned by their container.
    g_list_free(children);
  }
}

// Collects top-level menu labels, bar by bar in the order found; a window with no bar gives an
// empty list.
std::vector<std::string> shown_menus(Window& window) {
  std::vector<GtkWidget*> bars;
  collect_menu_bars(GTK_WIDGET(window.gtk_window()), bars);
  std::vector<std::string> labels;
  for (GtkWidget* bar : bars) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* i = items; i; i = i->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
    g_list_free(items);
  }
  return labels;
}

// Activates the first item of the first menu, as a click does.
void activate_first_item(Window& window) {
  std::vector<GtkWidget*> bars;
  collect_menu_bars(GTK_WIDGET(window.gtk_window()), bars);
  // Exactly one bar is required, so a replaced bar left beside the new one fails here.
  ASSERT_EQ(bars.size(), 1u);
  GList* menus = gtk_container_get_children(GTK_CONTAINER(bars[0]));
  // Takes the bar's first top-level item, so the bar must hold at least one menu.
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(menus->data));
  g_list_free(menus);
  ASSERT_NE(submenu, nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
  gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
  g_list_free(items);
}

TEST(AppMenuBar, ShownInEveryWindowReplacedAsAWholeAndReportedToTheHandler) {
  Host host;
  host.run([&](App& app) {
    std::vector<std::string> activations;
    app.set_menu_handler([&](App& handled_by, std::string_view id) {
      EXPECT_EQ(&handled_by, &app);
      activations.emplace_back(id);
    });
    // Set before "probe" exists, so that window must pick up a bar it was not created with.
    ASSERT_TRUE(app.set_menu_bar(bar_with("First", "one")));
    config::WindowSpec later;
    later.label = "probe";
    ASSERT_TRUE(app.create_window(later));
    EXPECT_EQ(shown_menus(*app.window("main")), std::vector<std::string>{"First"});
    EXPECT_EQ(shown_menus(*app.window("probe")), std::vector<std::string>{"First"});

    // Replacing the bar must remove "First" from both windows, not add "Second" beside it.
    ASSERT_TRUE(app.set_menu_bar(bar_with("Second", "two")));
    for (const char* label : {"main", "probe"}) {
      EXPECT_EQ(shown_menus(*app.window(label)), std::vector<std::string>{"Second"}) << label;
    }
    activate_first_item(*app.window("probe"));
    // The report can arrive through the main loop, so the loop is iterated until the handler
    // records something.
    ASSERT_TRUE(run_until([&] { return !activations.empty(); }));
    EXPECT_EQ(activations, std::vector<std::string>{"two"});
  });
}

}  // namespace
}  // namespace tindrel::runtime::testing
