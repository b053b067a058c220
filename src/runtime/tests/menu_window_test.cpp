// The menu bar in a real window with a real web view, driven with xdotool under
// an X server of the test's own (no window manager: focus follows the pointer).
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"
#include "shell_support.hpp"
#include "tindrel/runtime/menu.hpp"
#include "xdotool.hpp"

namespace tindrel::runtime {
namespace {

using testing::run_js_json;
using testing::run_until;
using tindrel::testing::xdotool;
using nlohmann::json;

// A window laid out like the shell's: a slot for the menu bar above a web view.
class TestWindow final : public Window {
 public:
  // The window sits at the screen's corner at 640 by 480, so the pointer move to 320,300 in SetUp
  // lands on the web view. g_object_ref_sink takes a reference on the floating toplevel, which the
  // destructor drops after destroying it. Packing the view at the end with expand leaves the start
  // of the box for the menu bar.
  TestWindow() {
    window_ = GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    view_ = webkit_web_view_new();
    gtk_box_pack_end(GTK_BOX(box_), view_, TRUE, TRUE, 0);
    gtk_widget_show_all(window_);
  }
  // Destroying the window does not release the reference taken by g_object_ref_sink, so it is
  // dropped separately afterwards.
  ~TestWindow() override {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }

  const std::string& label() const noexcept override { return label_; }
  GtkWindow* gtk_window() const noexcept override { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const noexcept override { return WEBKIT_WEB_VIEW(view_); }
  // A new bar replaces the old one, which is first removed from the box; a null bar only clears
  // the slot. FALSE, FALSE keeps the bar at its natural height above the expanding view.
  void set_menu_widget(GtkWidget* menu_bar) override {
    if (menu_bar_) gtk_container_remove(GTK_CONTAINER(box_), menu_bar_);
    menu_bar_ = menu_bar;
    if (menu_bar_) gtk_box_pack_start(GTK_BOX(box_), menu_bar_, FALSE, FALSE, 0);
  }
  void load_uri(std::string_view uri) override {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), std::string(uri).c_str());
  }
  // The tests use this accessor to find the installed bar, and to check that it becomes null once
  // the installation is removed.
  GtkWidget* menu_widget() const { return menu_bar_; }

 private:
  std::string label_ = "main";
  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  GtkWidget* view_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
};

// The accelerators cover every kind of case: bare "-" and "d" with no modifier, a disabled item
// ("darken") that has a key, "Ctrl+=", Ctrl+Shift pairs, and "" on export_png, which gives no
// accelerator. value() unwraps each result because every entry here is known to be accepted.
std::unique_ptr<MenuBar> test_menu_bar() {
  auto item = [](const char* id, const char* label, const char* accel, bool enabled = true) {
    return make_menu_item(id, label, enabled, accel).value();
  };
  std::vector<MenuEntry> export_items;
  export_items.push_back(item("export_png", "Export as PNG", ""));
  std::vector<MenuEntry> file;
  file.push_back(item("new", "New", "Ctrl+N"));
  file.push_back(make_separator().value());
  file.push_back(item("save", "Save", "Ctrl+S"));
  file.push_back(item("save_as", "Save As...", "Ctrl+Shift+S"));
  file.push_back(make_separator().value());
  file.push_back(make_submenu("Export", true, std::move(export_items)).value());
  file.push_back(make_separator().value());
  file.push_back(make_quit_item("Quit").value());
  std::vector<MenuEntry> view;
  view.push_back(item("zoom_in", "Zoom In", "Ctrl+="));
  view.push_back(item("zoom_out", "Zoom Out", "-"));
  view.push_back(item("darken", "Darken", "d", false));
  view.push_back(item("undo", "Undo", "Ctrl+Z"));
  view.push_back(item("redo", "Redo", "Ctrl+Shift+Z"));
  std::vector<MenuEntry> bar;
  bar.push_back(make_submenu("File", true, std::move(file)).value());
  bar.push_back(make_submenu("View", true, std::move(view)).value());
  return make_menu_bar(std::move(bar)).value();
}

// Separators carry no label, so "---" stands in for them when menu contents are compared.
std::string label_of(GtkWidget* item) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "---";
  return gtk_menu_item_get_label(GTK_MENU_ITEM(item));
}

// The list from gtk_container_get_children is copied, then freed with g_list_free; only the list
// is freed, not the widgets it points to.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// Returns the first child whose label matches, or null when none does.
GtkWidget* child_labelled(GtkWidget* container, std::string_view label) {
  for (GtkWidget* child : children_of(container)) {
    if (label_of(child) == label) return child;
  }
  return nullptr;
}

class MenuInWindow : public ::testing::Test {
 protected:
  // The order matters. The page must finish loading before evaluate can be used. The bar must be
  // mapped before it can be clicked. The pointer move activates the window, since no window
  // manager does it. Finally, focus goes to the web view so that keys reach the page or the
  // accelerators.
  void SetUp() override {
    const char* page =
        "<!doctype html><body style='margin:0'><input id=field style='width:300px'><input id=number type=number>"
        "<p>plain text to click on</p></body>";
    webkit_web_view_load_html(window_.web_view(), page, nullptr);
    ASSERT_TRUE(run_until([&] { return evaluate("document.readyState") == "complete"; }));
    // Each activated id is appended, so activated_ keeps the order in which reports arrived.
    installation_ = install_menu_bar(*bar_, window_, [&](std::string_view id) { activated_.emplace_back(id); });
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(window_.menu_widget()); }));
    // Keyboard focus follows the pointer without a window manager.
    xdotool({"mousemove", "320", "300"});
    ASSERT_TRUE(run_until([&] { return gtk_window_is_active(window_.gtk_window()); }));
    gtk_widget_grab_focus(GTK_WIDGET(window_.web_view()));
  }

  // Puts the keyboard focus into the page's field `id`. The page may take the
  // view's own focus after a first focus() call and drop it, so ask again until
  // it holds.
  void focus_field(const std::string& id = "field") {
    // The expression calls focus() and then reads back the active element's id. Joining it with
    // document.hasFocus() makes the poll succeed only when the page itself holds keyboard focus.
    const std::string focus = "(document.getElementById('" + id + "').focus(), document.activeElement.id)";
    ASSERT_TRUE(run_until([&] { return evaluate("document.hasFocus() && " + focus) == id; }))
        << "window active " << gtk_window_is_active(window_.gtk_window()) << ", view focused "
        << gtk_widget_has_focus(GTK_WIDGET(window_.web_view())) << ", page "
        << evaluate("[document.hasFocus(), document.activeElement.id]");
  }

  // The value of `expression` in the page, as JSON.
  json evaluate(const std::string& expression) { return run_js_json(window_.web_view(), "return " + expression); }

  // The widget must first get a real width, since an unallocated widget reports 1. Its origin is
  // translated into the toplevel, the toplevel's screen origin is added, and the click goes to the
  // centre. For example, a widget at 10,0 in a window at 0,0 with a 40 by 24 box is clicked at
  // 30,12.
  void click(GtkWidget* widget) {
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_allocated_width(widget) > 1; }));
    gint x = 0, y = 0, origin_x = 0, origin_y = 0;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y));
    gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    xdotool({"mousemove", std::to_string(origin_x + x + box.width / 2), std::to_string(origin_y + y + box.height / 2),
             "click", "1"});
  }

  // Waits until `expected` have been reported, then checks nothing else was.
  void expect_activations(const std::vector<std::string>& expected) {
    // Waiting for at least as many reports, then comparing exactly, also catches extra or
    // reordered reports. Clearing the list lets the next call start from nothing.
    EXPECT_TRUE(run_until([&] { return activated_.size() >= expected.size(); }));
    EXPECT_EQ(activated_, expected);
    activated_.clear();
  }

  // Members are destroyed in reverse order, so installation_ goes before bar_ and window_, and the
  // window outlives everything installed into it.
  TestWindow window_;
  std::unique_ptr<MenuBar> bar_ = test_menu_bar();
  std::unique_ptr<MenuInstallation> installation_;
  std::vector<std::string> activated_;
};

// File was built with eight entries ending in a separator and Quit. The shown menu keeps the
// trailing separator but has no Quit, leaving seven.
TEST_F(MenuInWindow, TheFileMenuAsShownHasNoQuit) {
  GtkWidget* file = child_labelled(window_.menu_widget(), "File");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> shown;
  for (GtkWidget* child : children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(file)))) {
    shown.push_back(label_of(child));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"New", "---", "Save", "Save As...", "---", "Export", "---"}));
}

// Space that the label keeps for the accelerator shown beside it; 0 for none.
int accelerator_width(GtkWidget* item) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  gint minimum = 0, natural = 0;
  // The preferred-width results are discarded; the query only makes sure the label has been
  // measured before its accelerator width is read.
  gtk_widget_get_preferred_width(label, &minimum, &natural);
  return static_cast<int>(gtk_accel_label_get_accel_width(GTK_ACCEL_LABEL(label)));
}

// "Export" is a submenu built without an accelerator, so its label keeps no space, while the bare
// "-" and "Ctrl+=" items do.
TEST_F(MenuInWindow, AcceleratorsAreShownBesideTheirLabels) {
  GtkWidget* view = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_labelled(window_.menu_widget(), "View")));
  GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child_labelled(window_.menu_widget(), "File")));
  EXPECT_GT(accelerator_width(child_labelled(view, "Zoom Out")), 0);
  EXPECT_GT(accelerator_width(child_labelled(view, "Zoom In")), 0);
  EXPECT_GT(accelerator_width(child_labelled(file, "Save As...")), 0);
  EXPECT_EQ(accelerator_width(child_labelled(file, "Export")), 0);
}

TEST_F(MenuInWindow, AcceleratorsActivateTheirItemsAsClicksDo) {
  // The focus is on the web view but not in a field, so each key goes to its accelerator, and the
  // reports must follow key order.
  xdotool({"key", "ctrl+s", "ctrl+shift+s", "ctrl+z", "ctrl+shift+z", "ctrl+equal", "ctrl+n"});
  expect_activations({"save", "save_as", "undo", "redo", "zoom_in", "new"});

  GtkWidget* file = child_labelled(window_.menu_widget(), "File");
  GtkWidget* file_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
  // Each pass opens File, clicks the item, and waits for the menu to close. That way the next
  // click on File opens the menu rather than closing one still open.
  for (const char* label : {"Save", "Save As..."}) {
    click(file);
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(file_menu); }));
    click(child_labelled(file_menu, label));
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_mapped(file_menu); }));
  }
  expect_activations({"save", "save_as"});
}

TEST_F(MenuInWindow, MinusTypedIntoAFieldStaysThereAndOtherwiseZoomsOut) {
  focus_field();
  // Inside a text field, "minus" and "d" arrive as text, giving "a-bd", and no report is made; "d"
  // belongs to a disabled item anyway.
  xdotool({"key", "a", "minus", "b", "d"});
  ASSERT_TRUE(run_until([&] { return evaluate("document.getElementById('field').value") == "a-bd"; }))
      << evaluate("document.getElementById('field').value");

  focus_field("number");
  // The number field takes the minus as a sign, giving "-4".
  xdotool({"key", "minus", "4"});
  ASSERT_TRUE(run_until([&] { return evaluate("document.getElementById('number').value") == "-4"; }))
      << evaluate("document.getElementById('number').value");

  // Out of the fields, the same key is the accelerator; the disabled item's key
  // does nothing. Reports arrive in key order, so the "-" typed above took nothing.
  evaluate("document.activeElement.blur()");
  // After blur no field has focus. "d" reaches only the disabled item and reports nothing, so the
  // single expected report is zoom_out.
  xdotool({"key", "d", "minus"});
  expect_activations({"zoom_out"});
  // The field is unchanged, so the keys sent after blur did not go into it.
  EXPECT_EQ(evaluate("document.getElementById('field').value"), "a-bd");
}

TEST_F(MenuInWindow, RemovingTheInstallationTakesBarAndAcceleratorsAway) {
  GtkWindow* gtk_window = window_.gtk_window();
  // The installation attaches an accel group to the GtkWindow. Resetting it must detach that group
  // as well as remove the bar.
  EXPECT_NE(gtk_accel_groups_from_object(G_OBJECT(gtk_window)), nullptr);
  installation_.reset();
  EXPECT_EQ(window_.menu_widget(), nullptr);
  EXPECT_EQ(gtk_accel_groups_from_object(G_OBJECT(gtk_window)), nullptr);

  // Keys reach the page alone: the bare key as text, Ctrl+S as nothing.
  focus_field();
  // With no accelerators left, "ctrl+s" puts nothing in the field and reports nothing, while the
  // bare keys type "-x".
  xdotool({"key", "ctrl+s", "minus", "x"});
  ASSERT_TRUE(run_until([&] { return evaluate("document.getElementById('field').value") == "-x"; }));
  EXPECT_TRUE(activated_.empty());
}

}  // namespace
}  // namespace tindrel::runtime

// InitGoogleTest runs first so it removes its own flags from argv before GTK reads it.
// gtk_init_check fails when no display is reachable, and the run then stops with status 1.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "no display: run under scripts/with-xvfb\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
