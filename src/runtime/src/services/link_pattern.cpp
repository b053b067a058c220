#include "services/link_pattern.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <glib.h>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

namespace {

constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "mailto:", "tel:"};
constexpr std::string_view mail_scheme = "mailto:";

bool is_word_char(char c) noexcept { return g_ascii_isalnum(c) || c == '_'; }

// Printable ASCII only: no space, no control character, nothing a handler
// might read as the end of one address and the start of another.
bool is_plain_text(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// True when a parameter of the mail address's query is named "attach…" in any
// case, also when its name is percent-encoded, or cannot be decoded at all.
bool asks_for_attachment(std::string_view mail_address) {
  std::string_view query = mail_address.substr(std::min(mail_address.find('?'), mail_address.size()));
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    query.remove_prefix(1);  // the "?" or "&" before the parameter
    const std::string_view parameter = query.substr(0, query.find('&'));
    query.remove_prefix(parameter.size());
    const std::string name(parameter.substr(0, parameter.find('=')));
    const GCharPtr decoded(g_uri_unescape_string(name.c_str(), nullptr));
    if (!decoded) return true;
    const GCharPtr lower(g_ascii_strdown(decoded.get(), -1));
    if (std::string_view(lower.get()).starts_with("attach")) return true;
  }
  return false;
}

}  // namespace

bool is_openable_link(std::string_view address) noexcept {
  try {
    const auto scheme = std::find_if(schemes.begin(), schemes.end(),
                                     [&](std::string_view s) { return address.starts_with(s); });
    if (scheme == schemes.end()) return false;
    const std::string_view rest = address.substr(scheme->size());
    if (rest.size() < 2 || !is_word_char(rest.front()) || !is_plain_text(address)) return false;
    if (*scheme == mail_scheme && asks_for_attachment(address)) return false;
    return g_uri_is_valid(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr);
  } catch (...) {
    return false;
  }
}

}  // namespace tindrel::runtime::services
