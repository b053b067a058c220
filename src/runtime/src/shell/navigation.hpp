// Which addresses the application's web views may show.
#pragma once

#include <string_view>

namespace tindrel::runtime {

enum class NavigationVerdict {
  load,           // an own page: the web view goes there
  refuse,         // stays where it is
  hand_to_opener  // stays where it is; the desktop's default handler opens it
};

// True for the application's own origin (the app scheme on its loopback host).
bool is_own_page(std::string_view uri) noexcept;

// The verdict on a navigation of a web view to `uri`. Only own pages load (and
// the blank and own blob documents that pages make for themselves); an outside
// address that the user chose (a click) and that the opener's rule admits goes
// to the opener, any other is refused.
NavigationVerdict decide_navigation(std::string_view uri, bool user_gesture) noexcept;

}  // namespace tindrel::runtime
