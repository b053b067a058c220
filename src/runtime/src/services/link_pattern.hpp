// Which addresses the shell hands to the desktop's default handler.
#pragma once

#include <string_view>

namespace tindrel::runtime::services {

// True for a web, mail or phone address: "http://", "https://", "mailto:" or
// "tel:" followed by a word character and at least one more character.
bool is_openable_link(std::string_view address);

}  // namespace tindrel::runtime::services
