// The program as assembled: its services in order and its setup hook.
#pragma once

#include <string_view>

#include "tindrel/runtime/app.hpp"

namespace tindrel::shell {

// What a window's close request waits for in the editor's page: the end of the
// library's changes under way, answered as JSON text, {"close": false, ...} when
// one of them failed; {"close": true} at once when the page keeps no library.
inline constexpr std::string_view library_close_guard =
    "const check = globalThis.tindrelLibraryCloseCheck;\n"
    "if (typeof check !== 'function') return JSON.stringify({close: true});\n"
    "return await check();\n";

// The setup hook: closes wait for library_close_guard, and the program's menu
// is installed (setup_app_menu).
runtime::Result<runtime::Done> setup_program(runtime::App& app);

// The builder with the five native services (file access, dialogs, key-value
// store, processes, opener) and setup_program. The processes service's page
// script hands links for a new page to the desktop; the opener's own script
// sends a command that the allow-list refuses, so it opens nothing.
runtime::AppBuilder program_builder();

}  // namespace tindrel::shell
