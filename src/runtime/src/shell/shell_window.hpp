// One window of the application: a GTK window with a slot for a menu bar and
// one web view below it, both labelled alike.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "tindrel/config/app_context.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"


namespace tindrel::runtime {

class ShellWindow;

// What a window tells the application it belongs to. Main thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The window has been destroyed (closed by the user or by the program).
  virtual void window_destroyed(ShellWindow& window) = 0;
  // The web view has started to show a new page: what the old one held is gone.
  virtual void page_replaced(ShellWindow& window) = 0;
  // The user chose an outside address that the web view does not load.
  virtual void open_outside(std::string_view uri) = 0;
  // Files were dropped on the window; the page never sees them.
  virtual void files_dropped(ShellWindow& window, std::vector<std::string> uris) = 0;
  // The body of the async function that a close request waits for in the page
  // (see App::set_close_guard); empty when a close need not wait.
  virtual const std::string& close_guard() const noexcept = 0;
  // How long a close request waits for the close guard to answer.
  virtual std::chrono::milliseconds close_wait() const noexcept = 0;
  // Whether the window may close after the close guard gave `answer`, its
  // text (see CloseDecision).
  virtual bool close_allowed(std::string_view answer) = 0;
};

class ShellWindow final : public Window {
 public:
  // Creates and shows the window that `window_spec` describes, its web view loading that window's page.
  ShellWindow(const config::WindowSpec& window_spec, WebKitWebContext* context, WebKitUserContentManager* scripts,
              WindowHost& host);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const noexcept override { return label_; }
  GtkWindow* gtk_window() const noexcept override { return GTK_WINDOW(window_.get()); }
  WebKitWebView* web_view() const noexcept override { return web_view_; }
  void set_menu_widget(GtkWidget* menu_bar) override;
  void load_uri(std::string_view uri) override;

  // Closes the window as if the user had, through the close guard's wait. Any
  // number of requests close it once; a guard's answer may keep it open, and
  // the next request then asks the guard again.
  void close();
  // Destroys the window now, without asking its close guard or waiting for
  // the answer of one asked already.
  void close_now();

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_guard_answered(GObject*, GAsyncResult*, gpointer);
  static gboolean on_close_idle(gpointer);
  static gboolean on_close_wait_over(gpointer);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                                    gpointer);

  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void apply_flags(const config::WindowSpec& window_spec);
  bool hold_close_request();
  void guard_answered(std::string_view answer);
  void close_after_wait();

  std::string label_;
  WindowHost& host_;
  GObjectPtr<GtkWidget> window_;  // our own reference, so the pointer outlives its destruction
  GtkWidget* layout_ = nullptr;   // owned by the window
  GtkWidget* menu_slot_ = nullptr;
  WebKitWebView* web_view_ = nullptr;  // owned by the layout
  GObjectPtr<GtkWidget> menu_widget_;
  std::string trusted_uri_;  // the shell's own next navigation
  bool destroyed_ = false;
  // A close request waits for the close guard first; once the guard has let
  // it close, or the wait is over, the next request closes.
  bool close_waited_ = false;
  guint close_idle_ = 0;  // the program's own close request, queued
  GObjectPtr<GCancellable> close_wait_;
  guint close_wait_timeout_ = 0;
  // Cleared when the window goes, for the page's late answer to find.
  std::shared_ptr<ShellWindow*> self_ = std::make_shared<ShellWindow*>(this);
  std::vector<SignalConnection> connections_;
};

}  // namespace tindrel::runtime
