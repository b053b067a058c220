// The page side of the IPC bridge: the script that puts window.__TINDREL_IPC__
// into the top frame of the application's own pages.
#pragma once

#include <string>
#include <string_view>

namespace tindrel::runtime {

// The expression that calls a registered page callback: (number, record).
inline constexpr std::string_view bridge_callback_call = "window.__TINDREL_IPC__?.__callback?.";

// The bridge object's script, carrying `key` in a closure that page scripts
// cannot reach.
std::string bridge_script(std::string_view key);

}  // namespace tindrel::runtime
