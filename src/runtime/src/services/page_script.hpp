// Scripts the services put into the application's pages.
#pragma once

#include <string>
#include <string_view>

namespace tindrel::runtime::services {

// Wraps `body` so that it runs once, in a scope of its own, with `ipc` bound to
// the bridge object, and does nothing in a page without one.
inline std::string page_script(std::string_view body) {
  return "(function () {\n  var ipc = window.__TINDREL_IPC__;\n  if (!ipc) return;\n" + std::string(body) + "})();\n";
}

}  // namespace tindrel::runtime::services
