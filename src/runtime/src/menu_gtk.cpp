// Shows a built menu bar in a GTK window: one widget per visible entry, Ctrl
// accelerators in the window's accelerator group, and the keys without Ctrl
// taken only after the focused page has left them unhandled.
#include <exception>
#include <vector>

#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/menu.hpp"

namespace tindrel::runtime {
namespace {

guint keyval_of(const Accelerator& accelerator) {
  return gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(accelerator.key)));
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  int mods = 0;
  if (accelerator.ctrl) mods |= GDK_CONTROL_MASK;
  if (accelerator.shift) mods |= GDK_SHIFT_MASK;
  return static_cast<GdkModifierType>(mods);
}

// An accelerator that the page sees first: typing it into a field must type it.
struct PageFirstKey {
  guint keyval;
  GdkModifierType modifiers;
  GtkWidget* item;  // owned by the bar's widget tree
};

// One id per activatable widget, freed with the widget's signal connection.
struct ItemActivation {
  class Installation* owner;
  std::string id;
};

class Installation final : public MenuInstallation {
 public:
  Installation(const MenuBar& bar, Window& window, std::function<void(std::string_view)> activate)
      : window_(window),
        gtk_window_(retain(window.gtk_window())),
        accel_group_(gtk_accel_group_new()),
        activate_(std::move(activate)) {
    GtkWidget* bar_widget = gtk_menu_bar_new();
    menu_bar_.reset(GTK_WIDGET(g_object_ref_sink(bar_widget)));
    for (const MenuEntry& submenu : bar.submenus()) add_entry(GTK_MENU_SHELL(bar_widget), submenu);
    gtk_widget_show_all(bar_widget);

    gtk_window_add_accel_group(gtk_window_.get(), accel_group_.get());
    // After the window's own handling: only keys that neither the accelerator
    // group nor the focused widget took. A web view takes every key at first and
    // sends it through the window again once its page has left it unhandled, so
    // a key typed into a field of the page never arrives here.
    key_handler_ = SignalConnection(gtk_window_.get(),
                                    g_signal_connect_after(gtk_window_.get(), "key-press-event",
                                                           G_CALLBACK(&Installation::on_unhandled_key), this));
    window_.set_menu_widget(bar_widget);
  }

  ~Installation() override {
    window_.set_menu_widget(nullptr);
    key_handler_.disconnect();
    gtk_window_remove_accel_group(gtk_window_.get(), accel_group_.get());
    gtk_widget_destroy(menu_bar_.get());
  }

  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

 private:
  void add_entry(GtkMenuShell* shell, const MenuEntry& entry) {
    GtkWidget* widget = nullptr;
    switch (entry.kind()) {
      case MenuEntry::Kind::quit:
        return;  // built, never shown here: closing the window ends the program
      case MenuEntry::Kind::separator:
        widget = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::submenu: {
        widget = gtk_menu_item_new_with_label(entry.label().c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_.get());
        for (const MenuEntry& child : entry.entries()) add_entry(GTK_MENU_SHELL(menu), child);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        break;
      }
      case MenuEntry::Kind::item:
        widget = gtk_menu_item_new_with_label(entry.label().c_str());
        g_signal_connect_data(widget, "activate", G_CALLBACK(&Installation::on_item_activated),
                              new ItemActivation{this, entry.id()}, &Installation::free_activation,
                              GConnectFlags{});
        if (entry.accelerator()) add_accelerator(widget, *entry.accelerator());
        break;
    }
    gtk_widget_set_sensitive(widget, entry.enabled());
    gtk_menu_shell_append(shell, widget);
  }

  void add_accelerator(GtkWidget* item, const Accelerator& accelerator) {
    const guint keyval = keyval_of(accelerator);
    const GdkModifierType modifiers = modifiers_of(accelerator);
    if (accelerator.ctrl) {
      gtk_widget_add_accelerator(item, "activate", accel_group_.get(), keyval, modifiers, GTK_ACCEL_VISIBLE);
      return;
    }
    // Shown beside the label like the others, but activated by on_unhandled_key.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keyval, modifiers);
    page_first_keys_.push_back({keyval, modifiers, item});
  }

  static gboolean on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<Installation*>(data);
    const auto modifiers =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    const guint keyval = gdk_keyval_to_lower(event->keyval);
    for (const PageFirstKey& key : self->page_first_keys_) {
      if (key.keyval == keyval && key.modifiers == modifiers && gtk_widget_is_sensitive(key.item)) {
        gtk_widget_activate(key.item);
        return TRUE;
      }
    }
    return FALSE;
  }

  static void on_item_activated(GtkMenuItem*, gpointer data) {
    const auto* activation = static_cast<ItemActivation*>(data);
    try {
      activation->owner->activate_(activation->id);
    } catch (const std::exception& error) {
      g_warning("menu item %s: %s", activation->id.c_str(), error.what());
    } catch (...) {
      g_warning("menu item %s failed", activation->id.c_str());
    }
  }

  static void free_activation(gpointer data, GClosure*) { delete static_cast<ItemActivation*>(data); }

  Window& window_;
  GObjectPtr<GtkWindow> gtk_window_;
  GObjectPtr<GtkAccelGroup> accel_group_;
  GObjectPtr<GtkWidget> menu_bar_;
  std::function<void(std::string_view)> activate_;
  std::vector<PageFirstKey> page_first_keys_;
  SignalConnection key_handler_;
};

}  // namespace

std::unique_ptr<MenuInstallation> install_menu_bar(const MenuBar& bar, Window& window,
                                                   std::function<void(std::string_view item_id)> activate) {
  return std::make_unique<Installation>(bar, window, std::move(activate));
}

}  // namespace tindrel::runtime
