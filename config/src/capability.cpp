/*
 * Decides whether a page may call a command. origin_of_page sorts a page address into the
 * application's own pages and remote ones, and CommandCheck::check first looks for the catalog
 * whose prefix the command carries, then tests the deny grants and after them the allow grants
 * against the window, webview and origin. A matching deny grant refuses the call even when an
 * allow grant also matches; otherwise every matching allow grant is returned.
 */
#include "tindrel/config/capability.hpp"

#include <glib.h>

#include <memory>

#include "tindrel/config/url_scheme.hpp"

namespace tindrel::config {

namespace {
struct UriDeleter {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};

bool matches_any(std::span<const std::string_view> patterns, std::string_view text) noexcept {
  for (std::string_view pattern : patterns) {
    if (glob_match(pattern, text)) return true;
  }
  return false;
}

bool grant_matches(const CommandGrant& grant, std::string_view window, std::string_view webview,
                   const PageOrigin& origin) noexcept {
  // Own pages match only grants for the own origin; remote pages match by the remote_urls patterns
  // against the whole address. Either a window or a webview pattern then suffices.
  const bool origin_ok = origin.kind == OriginKind::own ? grant.origin == OriginKind::own
                                                        : matches_any(grant.remote_urls, origin.address);
  return origin_ok && (matches_any(grant.windows, window) || matches_any(grant.webviews, webview));
}
}  // namespace

// Only consecutive repeats are dropped, so each name appears once only when the rows are grouped
// by command.
std::vector<std::string_view> CommandAllowList::commands() const {
  std::vector<std::string_view> names;
  for (const ResolvedCommand& row : rows_) {
    if (names.empty() || names.back() != row.command) names.push_back(row.command);
  }
  return names;
}

PageOrigin origin_of_page(std::string_view page_address, std::span<const std::string_view> served_schemes) {
  const std::string address(page_address);
  // An address that does not parse is treated as remote, carrying the raw text.
  std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (uri) {
    const char* scheme_text = g_uri_get_scheme(uri.get());
    const char* host_text = g_uri_get_host(uri.get());
    std::string scheme = scheme_text ? scheme_text : "";
    // The scheme is compared in lower case, the host exactly; a served scheme makes a page own
    // whatever its host.
    for (char& c : scheme) c = g_ascii_tolower(c);
    const std::string_view host = host_text ? host_text : "";
    if (scheme == app_scheme && host == app_host) return PageOrigin::own_page();
    for (std::string_view served : served_schemes) {
      if (scheme == served) return PageOrigin::own_page();
    }
  }
  return PageOrigin::remote(address);
}

const PermissionCatalog* CommandCheck::service_of(std::string_view command) const noexcept {
  for (const PermissionCatalog& catalog : catalogs_) {
    // The command must be longer than the prefix, so the bare prefix matches no catalog; the first
    // catalog in order wins.
    if (command.size() > catalog.command_prefix.size() && command.starts_with(catalog.command_prefix)) {
      return &catalog;
    }
  }
  return nullptr;
}

Result<std::vector<CommandGrant>, CommandError> CommandCheck::check(std::string_view command,
                                                                     std::string_view window,
                                                                     std::string_view webview,
                                                                     const PageOrigin& origin) const {
  const std::string name(command);
  // When the application defines commands, a command outside every catalog goes on to the lists
  // below.
  if (service_of(command) == nullptr && !app_defines_commands()) {
    // Goes to the application's own handler, which has no commands.
    return fail(CommandError{CommandError::Kind::not_found, "command " + name + " not found"});
  }
  const auto refused = [&] {
    return fail(CommandError{CommandError::Kind::refused,
                             "the command allow-list does not admit the command " + name});
  };
  // Deny grants are tested first, so a matching deny outranks any allow.
  for (const ResolvedCommand& row : denied_.grants(command)) {
    if (grant_matches(row.grant, window, webview, origin)) return refused();
  }
  std::vector<CommandGrant> matching;
  for (const ResolvedCommand& row : allowed_.grants(command)) {
    if (grant_matches(row.grant, window, webview, origin)) matching.push_back(row.grant);
  }
  // A command with no matching allow grant, or with no grants at all, is refused rather than
  // reported as not found.
  if (matching.empty()) return refused();
  return matching;
}

}  // namespace tindrel::config
