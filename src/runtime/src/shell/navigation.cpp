/*
 * Decides where a web view may go by parsing the address with GLib and comparing its lower-cased
 * scheme and host with the application's own. Own pages and the blank and own blob documents a
 * page makes load; an outside link chosen by a click goes to the opener when its rule admits it.
 */
#include "shell/navigation.hpp"

#include <string>

#include "services/link_pattern.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

namespace {

struct Parts {
  std::string scheme;
  std::string host;
};

Parts parts_of(std::string_view uri) {
  const std::string text(uri);
  GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  // An address GLib cannot parse gives empty parts, which never match the own origin.
  if (!parsed) return {};
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  GCharPtr lower_scheme(g_ascii_strdown(scheme ? scheme : "", -1));
  GCharPtr lower_host(g_ascii_strdown(host ? host : "", -1));
  return {lower_scheme.get(), lower_host.get()};
}

}  // namespace

bool is_own_page(std::string_view uri) noexcept {
  // Building the strings may throw; catching everything keeps the noexcept promise and counts such
  // an address as foreign.
  try {
    const Parts parts = parts_of(uri);
    return parts.scheme == config::app_scheme && parts.host == config::app_host;
  } catch (...) {
    return false;
  }
}

NavigationVerdict decide_navigation(std::string_view uri, bool user_gesture) noexcept {
  if (is_own_page(uri)) return NavigationVerdict::load;
  // Documents a page makes for itself keep the page's origin.
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::load;
  // "blob:" is five characters: "blob:" followed by an own address is judged by that address.
  if (uri.starts_with("blob:") && is_own_page(uri.substr(5))) return NavigationVerdict::load;
  if (user_gesture && services::is_openable_link(uri)) return NavigationVerdict::hand_to_opener;
  return NavigationVerdict::refuse;
}

}  // namespace tindrel::runtime
