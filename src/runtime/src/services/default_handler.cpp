#include "services/default_handler.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

namespace {
void launched(GObject*, GAsyncResult* result, gpointer) {
  // A desktop without a handler for the address is no fault of the user's: the
  // failure is dropped without a word, as the caller has long moved on.
  GError* raw_error = nullptr;
  g_app_info_launch_default_for_uri_finish(result, &raw_error);
  const GErrorPtr dropped(raw_error);
}
}  // namespace

void open_with_default_handler(const std::string& uri) {
  // With the display's launch context the desktop can show that a program starts.
  GdkDisplay* display = gdk_display_get_default();
  const GObjectPtr<GdkAppLaunchContext> context(display ? gdk_display_get_app_launch_context(display) : nullptr);
  g_app_info_launch_default_for_uri_async(uri.c_str(), context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr,
                                          nullptr, launched, nullptr);
}

}  // namespace tindrel::runtime::services
