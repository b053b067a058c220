// Which addresses the shell hands to the desktop's default handler: the one
// rule for the opener, the processes service and the web views' navigation.
#pragma once

#include <string_view>

namespace tindrel::runtime::services {

// True for one web, mail or phone address from start to end: "http://",
// "https://", "mailto:" or "tel:" (in that case) followed by a word character
// and at least one more character, all of it printable ASCII without spaces,
// and a valid absolute URI. A mail address may carry only the parameters "to",
// "cc", "bcc", "subject" and "body" (in any case, names read as often decoded
// as they change), no fragment, no ";" in its query and no control character,
// raw or encoded: so a mail client is never led to attach a local file or to
// read an added header, however it splits and decodes the address.
bool is_openable_link(std::string_view address) noexcept;

}  // namespace tindrel::runtime::services
