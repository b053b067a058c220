// The settings every web view of the application starts with.
#pragma once

#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace tindrel::config {
struct WindowSpec;
}

namespace tindrel::runtime {

// Fills `settings` for the web view of the window that `window_spec` describes.
void apply_web_view_settings(WebKitSettings* settings, const config::WindowSpec& window_spec);

// Whether the program runs for the desktop test suite (TINDREL_TEST_SIGNALS is "1"): the
// page's console is then written out (WebKitGTK puts it on standard error), and the page,
// told so by `test_signals_script`, writes the lines that the suite waits for.
bool test_signals_requested();
inline constexpr std::string_view test_signals_script = "window.__TINDREL_TEST_SIGNALS__ = true;";

}  // namespace tindrel::runtime
