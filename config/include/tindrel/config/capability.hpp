// Capabilities, the services' permission catalogues, their resolution into the
// command allow-list, and the check of each shell command against that list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tindrel/config/result.hpp"

namespace tindrel::config {

enum class Service { file_access, dialogs, store, processes, opener, event };

struct Permission {
  std::string_view name;
  std::span<const std::string_view> allow;  // commands
  std::span<const std::string_view> deny;   // commands
  std::span<const std::string_view> scope;  // handed to the service with the command
};

struct PermissionSet {
  std::string_view name;
  std::span<const std::string_view> permissions;
};

// The permissions of one service. A capability names them as "catalog:permission".
struct PermissionCatalog {
  std::string_view name;
  Service service;
  std::string_view command_prefix;  // the service's commands all begin with it
  std::span<const Permission> permissions;
  std::span<const PermissionSet> sets;
};

struct AppCapability {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> windows;   // window label patterns
  std::span<const std::string_view> webviews;  // web-view label patterns
  bool own_pages = true;                       // the application's own pages may use it
  std::span<const std::string_view> remote_urls;  // address patterns of outside pages
  std::span<const std::string_view> platforms;    // empty: every platform
  std::span<const std::string_view> permissions;  // "catalog:permission" or "catalog:set"

  friend constexpr bool operator==(const AppCapability& a, const AppCapability& b) noexcept {
    const auto same = [](std::span<const std::string_view> x, std::span<const std::string_view> y) {
      return std::equal(x.begin(), x.end(), y.begin(), y.end());
    };
    return a.identifier == b.identifier && a.description == b.description && same(a.windows, b.windows) &&
           same(a.webviews, b.webviews) && a.own_pages == b.own_pages && same(a.remote_urls, b.remote_urls) &&
           same(a.platforms, b.platforms) && same(a.permissions, b.permissions);
  }
};

enum class OriginKind { own, remote };

struct CommandGrant {
  OriginKind origin = OriginKind::own;
  std::span<const std::string_view> remote_urls;
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  std::span<const std::string_view> scope;
};

struct ResolvedCommand {
  std::string_view command;
  CommandGrant grant;
};

// Glob match with "*" (any run of characters) and "?" (one character).
constexpr bool glob_match(std::string_view pattern, std::string_view text) noexcept {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace resolution {

inline constexpr std::size_t not_found = static_cast<std::size_t>(-1);

// Positions rather than pointers: GCC's undefined-behaviour checks reject
// pointer comparisons with null in constant evaluation.
constexpr std::size_t catalog_named(std::span<const PermissionCatalog> catalogs, std::string_view name) {
  for (std::size_t i = 0; i < catalogs.size(); ++i) {
    if (catalogs[i].name == name) return i;
  }
  return not_found;
}

constexpr std::size_t permission_named(const PermissionCatalog& catalog, std::string_view name) {
  for (std::size_t i = 0; i < catalog.permissions.size(); ++i) {
    if (catalog.permissions[i].name == name) return i;
  }
  return not_found;
}

// Calls `visit` for every permission that the reference names, directly or through a set.
template <class Visit>
constexpr void for_each_permission(std::span<const PermissionCatalog> catalogs, std::string_view reference,
                                   Visit visit) {
  const std::size_t colon = reference.find(':');
  if (colon == std::string_view::npos) throw "permission reference without a catalog";
  const std::size_t c = catalog_named(catalogs, reference.substr(0, colon));
  if (c == not_found) throw "permission reference to an unknown catalog";
  const PermissionCatalog& catalog = catalogs[c];
  const std::string_view name = reference.substr(colon + 1);
  if (const std::size_t p = permission_named(catalog, name); p != not_found) {
    visit(catalog.permissions[p]);
    return;
  }
  for (const PermissionSet& set : catalog.sets) {
    if (set.name != name) continue;
    for (std::string_view member : set.permissions) {
      const std::size_t p = permission_named(catalog, member);
      if (p == not_found) throw "permission set names an unknown permission";
      visit(catalog.permissions[p]);
    }
    return;
  }
  throw "permission reference to an unknown permission";
}

struct Counts {
  std::size_t allowed = 0;
  std::size_t denied = 0;
};

constexpr Counts count(const AppCapability& capability, std::span<const PermissionCatalog> catalogs) {
  Counts counts;
  for (std::string_view reference : capability.permissions) {
    for_each_permission(catalogs, reference, [&](const Permission& p) {
      counts.allowed += p.allow.size();
      counts.denied += p.deny.size();
    });
  }
  return counts;
}

}  // namespace resolution

template <std::size_t Allowed, std::size_t Denied>
struct ResolvedCapability {
  std::array<ResolvedCommand, Allowed> allowed;  // sorted by command
  std::array<ResolvedCommand, Denied> denied;    // sorted by command
};

// Turns a capability into one grant per command that each referenced permission
// allows (or denies). Meant for constant evaluation: a reference that names no
// permission stops the build.
template <std::size_t Allowed, std::size_t Denied>
constexpr ResolvedCapability<Allowed, Denied> resolve_capability(const AppCapability& capability,
                                                                 std::span<const PermissionCatalog> catalogs) {
  ResolvedCapability<Allowed, Denied> out{};
  std::size_t a = 0, d = 0;
  for (std::string_view reference : capability.permissions) {
    resolution::for_each_permission(catalogs, reference, [&](const Permission& p) {
      const CommandGrant grant{capability.own_pages ? OriginKind::own : OriginKind::remote,
                               capability.remote_urls, capability.windows, capability.webviews, p.scope};
      for (std::string_view command : p.allow) out.allowed[a++] = {command, grant};
      for (std::string_view command : p.deny) out.denied[d++] = {command, grant};
    });
  }
  if (a != Allowed || d != Denied) throw "resolution count mismatch";
  const auto by_command = [](const ResolvedCommand& x, const ResolvedCommand& y) { return x.command < y.command; };
  std::sort(out.allowed.begin(), out.allowed.end(), by_command);
  std::sort(out.denied.begin(), out.denied.end(), by_command);
  return out;
}

// A map from command name to its grants, over sorted resolved data.
class CommandAllowList {
 public:
  constexpr CommandAllowList() = default;
  constexpr explicit CommandAllowList(std::span<const ResolvedCommand> sorted) noexcept : rows_(sorted) {}

  // The grants of `command`; empty when the list has no entry for it.
  constexpr std::span<const ResolvedCommand> grants(std::string_view command) const noexcept {
    const auto [first, last] = std::equal_range(
        rows_.begin(), rows_.end(), ResolvedCommand{command, {}},
        [](const ResolvedCommand& x, const ResolvedCommand& y) { return x.command < y.command; });
    return {first, last};
  }

  // Distinct command names, in order.
  constexpr std::size_t entry_count() const noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (i == 0 || rows_[i].command != rows_[i - 1].command) ++n;
    }
    return n;
  }
  std::vector<std::string_view> commands() const;
  constexpr std::span<const ResolvedCommand> rows() const noexcept { return rows_; }

 private:
  std::span<const ResolvedCommand> rows_;
};

// Where the page that sent a command comes from.
struct PageOrigin {
  OriginKind kind = OriginKind::own;
  std::string address;  // the page's address, for an outside page

  static PageOrigin own_page() { return {OriginKind::own, {}}; }
  static PageOrigin remote(std::string address) { return {OriginKind::remote, std::move(address)}; }
  friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};

// An own page has the application's origin or an address under a scheme that the
// shell serves itself; every other page is an outside page.
PageOrigin origin_of_page(std::string_view page_address, std::span<const std::string_view> served_schemes);

struct CommandError {
  enum class Kind { refused, not_found };
  Kind kind;
  std::string message;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The gate before every service: admits a command with its matching grants or
// refuses it with a plain text that names it.
class CommandCheck {
 public:
  CommandCheck(std::span<const PermissionCatalog> catalogs, CommandAllowList allowed, CommandAllowList denied)
      : catalogs_(catalogs), allowed_(allowed), denied_(denied) {}

  Result<std::vector<CommandGrant>, CommandError> check(std::string_view command, std::string_view window,
                                                        std::string_view webview,
                                                        const PageOrigin& origin) const;

  std::span<const PermissionCatalog> catalogs() const noexcept { return catalogs_; }
  const CommandAllowList& allowed() const noexcept { return allowed_; }
  const CommandAllowList& denied() const noexcept { return denied_; }
  // The application defines no commands of its own.
  bool app_defines_commands() const noexcept { return false; }

  // The service whose commands begin with the catalog's prefix, if any.
  const PermissionCatalog* service_of(std::string_view command) const noexcept;

 private:
  std::span<const PermissionCatalog> catalogs_;
  CommandAllowList allowed_;
  CommandAllowList denied_;
};

}  // namespace tindrel::config
