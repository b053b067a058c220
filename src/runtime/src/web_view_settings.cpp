#include "web_view_settings.hpp"

#include <webkit2/webkit2.h>

#include <string_view>

#include "tindrel/config/app_context.hpp"

namespace tindrel::runtime {

void apply_web_view_settings(WebKitSettings* settings, const config::WindowSpec& window_spec) {
  // Drawing speed, chosen by measurement: the page is painted in software by the web process.
  // Composited without a GPU, a page kept many rendering threads busy for seconds and the
  // compositor thread could crash during long drawing. An accelerated 2D canvas makes each
  // image upload cost milliseconds, and every change of the cells or the preview is one.
  // The page is a few small canvases, which software paints quickly.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);

  webkit_settings_set_enable_javascript(settings, !window_spec.scripts_disabled);
  webkit_settings_set_enable_developer_extras(settings, window_spec.developer_tools.value_or(false));
  // The page's links go through the opener, and its windows are never the web view's own.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (window_spec.user_agent) webkit_settings_set_user_agent(settings, window_spec.user_agent->c_str());
  // Nothing of the application is read from the local disk by the page.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  if (test_signals_requested()) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
}

bool test_signals_requested() {
  const char* value = g_getenv("TINDREL_TEST_SIGNALS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace tindrel::runtime
