// The settings every web view of the application starts with.
#pragma once

typedef struct _WebKitSettings WebKitSettings;

namespace tindrel::config {
struct WindowSpec;
}

namespace tindrel::runtime {

// Fills `settings` for the web view of the window that `window_spec` describes.
void apply_web_view_settings(WebKitSettings* settings, const config::WindowSpec& window_spec);

}  // namespace tindrel::runtime
