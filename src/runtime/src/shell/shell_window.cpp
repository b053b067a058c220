/*
 * A ShellWindow owns one GTK toplevel holding a menu slot above a web view, built from a
 * WindowSpec, and passes the view's and window's signals to its WindowHost. Navigations go through
 * decide_navigation, except one address the host loaded itself. A close is queued on an idle and
 * may wait, with a timeout, for the page's close guard before the window is destroyed. The
 * destructor clears self_ so a late guard answer finds no window, removes pending sources, and
 * destroys the window unless GTK has already done so.
 */
#include "shell/shell_window.hpp"

#include <webkit2/webkit2.h>

#include <string_view>
#include <utility>

#include "shell/main_loop.hpp"
#include "shell/navigation.hpp"
#include "tindrel/config/url_scheme.hpp"
#include "web_view_settings.hpp"

namespace tindrel::runtime {

namespace {

// Ties the drop target entry to the drop handler, which ignores data of any other info.
constexpr guint uri_list_info = 1;

std::string page_uri(std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  return std::string(config::app_origin) + "/" + std::string(page);
}

// Rounds halves up for positive sizes: 799.5 gives 800, 799.4 gives 799.
int whole_pixels(double logical) { return static_cast<int>(logical + 0.5); }

// What the web view's own menu may offer: editing in a text field. Going back,
// forward or reloading would throw the drawing away, and links and images are
// the page's to handle.
bool is_editing_action(WebKitContextMenuAction action) {
  // Only these actions survive on_context_menu; every other item, such as back, forward, reload or
  // those for links and images, is removed.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return true;
    default:
      return false;
  }
}

}  // namespace

ShellWindow::ShellWindow(const config::WindowSpec& window_spec, WebKitWebContext* context,
                         WebKitUserContentManager* scripts, WindowHost& host)
    : label_(window_spec.label), host_(host) {
  window_ = retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_window_set_title(window, window_spec.title.c_str());
  gtk_window_set_default_size(window, whole_pixels(window_spec.size.width), whole_pixels(window_spec.size.height));
  // Size limits, position and window flags are set before the window is shown.
  apply_flags(window_spec);

  // The menu slot sits at the top and stays empty until set_menu_widget fills it; the web view
  // takes the remaining space.
  layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  menu_slot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(layout_), menu_slot_, FALSE, FALSE, 0);

  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           scripts, nullptr));
  apply_web_view_settings(webkit_web_view_get_settings(web_view_), window_spec);
  gtk_widget_set_name(GTK_WIDGET(web_view_), label_.c_str());
  gtk_box_pack_start(GTK_BOX(layout_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), layout_);

  // Files dropped on the window are the shell's: the web view is no drop
  // target, so a dropped file can never take it to another page.
  if (window_spec.file_drop_handled) {
    // The web view stops being a drop target and the box around it takes only "text/uri-list"
    // drops as copies; GTK's default handling covers highlighting and accepting the drop.
    gtk_drag_dest_unset(GTK_WIDGET(web_view_));
    static const GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, uri_list_info};
    gtk_drag_dest_set(layout_, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
    connections_.push_back(
        connect_signal(layout_, "drag-data-received", G_CALLBACK(on_drag_data_received), this));
  }

  // Each connection is kept in connections_, which the destructor clears before it destroys the
  // window.
  connections_.push_back(connect_signal(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
  connections_.push_back(connect_signal(web_view_, "create", G_CALLBACK(on_create), this));
  connections_.push_back(connect_signal(web_view_, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.push_back(
      connect_signal(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this));
  connections_.push_back(connect_signal(web_view_, "context-menu", G_CALLBACK(on_context_menu), this));
  connections_.push_back(connect_signal(window_.get(), "delete-event", G_CALLBACK(on_delete_event), this));
  connections_.push_back(connect_signal(window_.get(), "destroy", G_CALLBACK(on_destroy), this));

  // The first page is an own address and passes decide_navigation like any own page; trusted_uri_
  // is not involved.
  webkit_web_view_load_uri(web_view_, page_uri(window_spec.page).c_str());
  // Maximize and fullscreen are applied only to a window shown now.
  if (window_spec.visible) {
    gtk_widget_show_all(window_.get());
    if (window_spec.maximized) gtk_window_maximize(window);
    if (window_spec.fullscreen) gtk_window_fullscreen(window);
  } else {
    // A hidden window still marks its contents visible, so showing the window later shows the web
    // view too.
    gtk_widget_show_all(layout_);
  }
}

ShellWindow::~ShellWindow() {
  *self_ = nullptr;
  // Pending idle and timeout sources carry this pointer and must not fire after it is gone; the
  // guard call is cancelled too.
  if (close_idle_ != 0) g_source_remove(close_idle_);
  if (close_wait_timeout_ != 0) g_source_remove(close_wait_timeout_);
  if (close_wait_) g_cancellable_cancel(close_wait_.get());
  connections_.clear();
  // destroyed_ is set by on_destroy when GTK has already destroyed the window.
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void ShellWindow::apply_flags(const config::WindowSpec& window_spec) {
  GtkWindow* window = GTK_WINDOW(window_.get());
  // Zeroed, with `hints` saying which fields GTK is to read.
  GdkGeometry geometry{};
  int hints = 0;
  if (window_spec.min_size) {
    geometry.min_width = whole_pixels(window_spec.min_size->width);
    geometry.min_height = whole_pixels(window_spec.min_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (window_spec.max_size) {
    geometry.max_width = whole_pixels(window_spec.max_size->width);
    geometry.max_height = whole_pixels(window_spec.max_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // An explicit position wins over centering.
  if (window_spec.position) {
    gtk_window_move(window, whole_pixels(window_spec.position->x), whole_pixels(window_spec.position->y));
  } else if (window_spec.centered) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(window, window_spec.resizable);
  gtk_window_set_deletable(window, window_spec.closable);
  gtk_window_set_decorated(window, window_spec.decorated);
  gtk_window_set_focus_on_map(window, window_spec.focus_on_create);
  gtk_window_set_accept_focus(window, window_spec.focusable);
  gtk_window_set_keep_above(window, window_spec.always_on_top);
  gtk_window_set_keep_below(window, window_spec.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, window_spec.skip_taskbar);
  // Only sticks when asked; nothing unsticks otherwise.
  if (window_spec.visible_on_all_workspaces) gtk_window_stick(window);
  if (window_spec.window_class_name) gtk_window_set_role(window, window_spec.window_class_name->c_str());
}

void ShellWindow::set_menu_widget(GtkWidget* menu_bar) {
  // The previous menu leaves the slot before the new one is packed.
  if (menu_widget_) gtk_container_remove(GTK_CONTAINER(menu_slot_), menu_widget_.get());
  menu_widget_ = retain(menu_bar);
  if (menu_bar) {
    gtk_box_pack_start(GTK_BOX(menu_slot_), menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar);
  }
}

void ShellWindow::load_uri(std::string_view uri) {
  // Remembered so that decide_policy lets exactly this address through once, even when it is
  // outside the own origin.
  trusted_uri_ = uri;
  webkit_web_view_load_uri(web_view_, trusted_uri_.c_str());
}

void ShellWindow::close() {
  // Queued once, however many requests come: GTK's own close keeps only its
  // newest queued request in mind when the window goes, and an older one would
  // then reach the destroyed window.
  if (destroyed_ || close_idle_ != 0) return;
  // Nothing is queued once the window is destroyed or while a close is already queued.
  close_idle_ = g_idle_add(on_close_idle, this);
}

gboolean ShellWindow::on_close_idle(gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // Cleared first, so a close() from within this turn can queue again.
  window->close_idle_ = 0;
  // Destroying the window may free it: nothing of it is used afterwards.
  guarded("closing a window", [window] {
    // A held request waits for the page's guard; otherwise the window goes now.
    if (!window->hold_close_request()) gtk_widget_destroy(window->window_.get());
  });
  return G_SOURCE_REMOVE;
}

gboolean ShellWindow::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Anything else, such as a response decision, is left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = uri_text ? uri_text : "";
  const bool gesture = webkit_navigation_action_is_user_gesture(action);

  // Only a navigation action with exactly the remembered address, and only once: the address is
  // cleared on use.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !trusted_uri_.empty() && uri == trusted_uri_) {
    trusted_uri_.clear();
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  NavigationVerdict verdict = decide_navigation(uri, gesture);
  // The application never opens a second web view.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && verdict == NavigationVerdict::load) {
    // Own pages may not open in a new window; a link for the opener still goes to it.
    verdict = NavigationVerdict::refuse;
  }
  if (verdict == NavigationVerdict::load) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
    // Refused and handed-on navigations both leave the view where it is; only hand_to_opener gives
    // the address to the host.
    if (verdict == NavigationVerdict::hand_to_opener) host_.open_outside(uri);
  }
  return TRUE;
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  gboolean handled = FALSE;
  guarded("deciding a navigation", [&] { handled = static_cast<ShellWindow*>(self)->decide_policy(decision, type); });
  // If decide_policy threw, `handled` is still FALSE; navigation and new-window decisions are then
  // ignored rather than left to WebKit.
  if (!handled && (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
                   type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    // A failure on the way refuses rather than lets the page go.
    webkit_policy_decision_ignore(decision);
    handled = TRUE;
  }
  return handled;
}

// Returning null makes no new web view for the page.
GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only a committed load tells the host that the window's page has changed.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<ShellWindow*>(self);
  guarded("a new page", [&] { window->host_.page_replaced(*window); });
}

void ShellWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  // Ended on purpose by the program itself: nothing to mend.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<ShellWindow*>(self);
  g_warning("the page of the window %s ended (%s); loading it again", window->label_.c_str(),
            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
  // Reloads the view's current address in place.
  webkit_web_view_reload(view);
}

void ShellWindow::close_now() {
  if (destroyed_) return;
  // Set first, so that any later close request is no longer held for the guard.
  close_waited_ = true;
  // Destroying the window frees it: nothing of it is used afterwards.
  gtk_widget_destroy(window_.get());
}

// A close request while the page is in the middle of a change could lose it:
// the page's close guard, when the application has one, is asked to finish
// first, for as long as the host allows.
bool ShellWindow::hold_close_request() {
  // After a wait, whether answered or timed out, no request is held again.
  if (close_waited_) return false;
  if (close_wait_) return true;  // already waiting: a second request waits along
  const std::string& guard = host_.close_guard();
  // Without a close guard a request is never held.
  if (guard.empty()) return false;
  close_wait_.reset(g_cancellable_new());
  // Runs the guard's text as a function with no arguments; the callback gets a heap copy of self_,
  // freed in on_guard_answered, and the call ends early when close_wait_ is cancelled.
  webkit_web_view_call_async_javascript_function(web_view_, guard.c_str(), static_cast<gssize>(guard.size()), nullptr,
                                                 nullptr, nullptr, close_wait_.get(), on_guard_answered,
                                                 new std::shared_ptr<ShellWindow*>(self_));
  // close_wait() counted in milliseconds: 5 s becomes a 5000 ms timeout.
  close_wait_timeout_ = g_timeout_add(static_cast<guint>(host_.close_wait().count()), on_close_wait_over, this);
  return true;
}

void ShellWindow::guard_answered(std::string_view answer) {
  // Only the answer to the question still open: a wait given up has closed already.
  if (!close_wait_ || close_waited_) return;
  // The timeout is removed and its id zeroed, so the destructor does not remove it again.
  if (close_wait_timeout_ != 0) g_source_remove(std::exchange(close_wait_timeout_, 0));
  // Resetting the wait lets the next close request ask the guard again.
  close_wait_.reset();
  if (!host_.close_allowed(answer)) return;  // stays open; the next request asks again
  close_waited_ = true;
  // close() queues the idle, whose hold_close_request now returns false, so the window is
  // destroyed.
  close();
}

void ShellWindow::close_after_wait() {
  if (close_waited_ || destroyed_) return;
  close_waited_ = true;
  if (close_wait_timeout_ != 0) g_source_remove(std::exchange(close_wait_timeout_, 0));
  // The cancelled call still reaches on_guard_answered, where close_waited_ makes guard_answered
  // return at once.
  g_cancellable_cancel(close_wait_.get());
  close();
}

gboolean ShellWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  bool held = false;
  guarded("a close request", [&] { held = static_cast<ShellWindow*>(self)->hold_close_request(); });
  // TRUE stops GTK's default handling of the delete event, so the window stays while the guard is
  // asked.
  return held ? TRUE : FALSE;
}

void ShellWindow::on_guard_answered(GObject* view, GAsyncResult* result, gpointer data) {
  // Frees the copied pointer on every path out.
  const std::unique_ptr<std::shared_ptr<ShellWindow*>> self(static_cast<std::shared_ptr<ShellWindow*>*>(data));
  // The answer is a text; anything else, or an error (no page, its process
  // gone), is no answer, which the host reads as it pleases.
  GError* raw_error = nullptr;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  const GErrorPtr error(raw_error);
  // Only a string counts as an answer; anything else becomes the empty text.
  const GCharPtr text(value && jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr);
  // Null once the window's destructor has run, so nothing of it is touched.
  if (ShellWindow* window = **self) {
    guarded("closing a window", [&] { window->guard_answered(text ? text.get() : ""); });
  }
}

gboolean ShellWindow::on_close_wait_over(gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // Zeroed first because returning G_SOURCE_REMOVE ends the source; the destructor must not remove
  // it again.
  window->close_wait_timeout_ = 0;
  guarded("closing a window", [&] {
    // Whole seconds, cut down: a 2500 ms wait shows as "2 s".
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(window->host_.close_wait());
    say_on_stderr("closing the window \"" + window->label_ + "\" after waiting " + std::to_string(waited.count()) +
                  " s for its page to finish the work under way");
    window->close_after_wait();
  });
  return G_SOURCE_REMOVE;
}

gboolean ShellWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                      gpointer) {
  // Walks a copy, since removing items changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (!is_editing_action(webkit_context_menu_item_get_stock_action(entry))) webkit_context_menu_remove(menu, entry);
  }
  g_list_free(items);
  // Nothing left: no menu at all rather than an empty one.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<ShellWindow*>(self);
  // Set before the host hears of it, so that close() does nothing afterwards and the destructor
  // skips a second destroy.
  window->destroyed_ = true;
  guarded("closing a window", [&] { window->host_.window_destroyed(*window); });
}

void ShellWindow::on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info,
                                        guint, gpointer self) {
  // Only drops of the registered URI list, with data, are passed on.
  if (info != uri_list_info || data == nullptr) return;
  auto* window = static_cast<ShellWindow*>(self);
  guarded("a file drop", [&] {
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    std::vector<std::string> dropped;
    // The list ends with a null entry; a null list gives an empty drop.
    for (gchar** uri = uris.get(); uri && *uri; ++uri) dropped.emplace_back(*uri);
    window->host_.files_dropped(*window, std::move(dropped));
  });
}

}  // namespace tindrel::runtime
