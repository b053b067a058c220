// The settings every web view of the application starts with.
#pragma once

typedef struct _WebKitSettings WebKitSettings;

namespace tindrel::config {
struct WindowSpec;
}

namespace tindrel::runtime {

// Fills `settings` for a web view of the window `spec`.
void apply_web_view_settings(WebKitSettings* settings, const config::WindowSpec& spec);

}  // namespace tindrel::runtime
