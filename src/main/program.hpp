// The program as assembled: its services in order and its setup hook.
#pragma once

#include "tindrel/runtime/app.hpp"

namespace tindrel::shell {

// The builder with the five native services (file access, dialogs, key-value
// store, processes, opener) and setup_app_menu. The processes service's page
// script hands links for a new page to the desktop; the opener's own script
// sends a command that the allow-list refuses, so it opens nothing.
runtime::AppBuilder program_builder();

}  // namespace tindrel::shell
