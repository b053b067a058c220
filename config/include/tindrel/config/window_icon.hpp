// The default window icon's pixels.
#pragma once

#include <cstdint>
#include <span>

namespace tindrel::config {

// The mascot, 32 by 32 pixels of straight RGBA, rows from the top; built into
// the program from icons/window-icon.rgba.
std::span<const std::uint8_t, 4096> default_window_icon_rgba() noexcept;

}  // namespace tindrel::config
