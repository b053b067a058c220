// The program as assembled: its services in order and its setup hook.
#pragma once

#include "tindrel/runtime/app.hpp"

namespace tindrel::shell {

// The builder with the five native services (file access, dialogs, key-value
// store, processes, opener with its link script) and setup_app_menu.
runtime::AppBuilder program_builder();

}  // namespace tindrel::shell
