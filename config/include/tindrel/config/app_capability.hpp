// The program's one capability, the services' permission catalogs, and the
// command allow-list resolved from them while the program is compiled.
#pragma once

#include <array>
#include <string_view>

#include "tindrel/config/capability.hpp"

namespace tindrel::config {

namespace catalog_data {
using sv = std::string_view;

// Commands, one list per permission.
inline constexpr std::array<sv, 1> file_read_text{"file_read_text"};
inline constexpr std::array<sv, 1> file_write_bytes{"file_write_bytes"};
inline constexpr std::array<sv, 1> file_read_bytes{"file_read_bytes"};
inline constexpr std::array<sv, 1> file_write_text{"file_write_text"};
// Unlike the one-command lists, this permission admits five commands, so a capability reference to
// it would add five allowed rows; the capability below does not reference it.
inline constexpr std::array<sv, 5> file_handles{"file_open", "file_read", "file_write", "file_seek", "file_close"};
inline constexpr std::array<sv, 1> file_remove{"file_remove"};
inline constexpr std::array<sv, 1> file_exists{"file_exists"};

// Every command name here starts with "dialog_", the prefix that the dialog catalog declares for
// its service.
inline constexpr std::array<sv, 1> dialog_open{"dialog_open_file"};
inline constexpr std::array<sv, 1> dialog_save{"dialog_save_file"};
inline constexpr std::array<sv, 1> dialog_message{"dialog_message_box"};
inline constexpr std::array<sv, 1> dialog_ask{"dialog_ask"};
inline constexpr std::array<sv, 1> dialog_confirm{"dialog_confirm"};

inline constexpr std::array<sv, 1> store_load{"store_load"};
inline constexpr std::array<sv, 1> store_get{"store_get"};
inline constexpr std::array<sv, 1> store_set{"store_set"};
inline constexpr std::array<sv, 1> store_save{"store_save"};
inline constexpr std::array<sv, 1> store_delete{"store_delete"};
inline constexpr std::array<sv, 1> store_clear{"store_clear"};
inline constexpr std::array<sv, 1> store_keys{"store_keys"};

inline constexpr std::array<sv, 1> process_open_link{"process_open_link"};
inline constexpr std::array<sv, 1> process_exit{"process_exit"};
inline constexpr std::array<sv, 1> process_restart{"process_restart"};

inline constexpr std::array<sv, 1> opener_open_link{"opener_open_link"};
inline constexpr std::array<sv, 1> opener_open_path{"opener_open_path"};
inline constexpr std::array<sv, 1> opener_reveal_item{"opener_reveal_item"};

inline constexpr std::array<sv, 1> event_subscribe{"event_subscribe"};
inline constexpr std::array<sv, 1> event_unsubscribe{"event_unsubscribe"};
inline constexpr std::array<sv, 1> event_emit{"event_emit"};
inline constexpr std::array<sv, 1> event_emit_to{"event_emit_to"};

// None of these permissions denies a command or carries a scope, so every grant resolved from them
// has an empty scope.
inline constexpr std::array file_permissions{
    Permission{"allow-read-text", file_read_text, {}, {}},
    Permission{"allow-write-bytes", file_write_bytes, {}, {}},
    Permission{"allow-read-bytes", file_read_bytes, {}, {}},
    Permission{"allow-write-text", file_write_text, {}, {}},
    Permission{"allow-handles", file_handles, {}, {}},
    Permission{"allow-remove", file_remove, {}, {}},
    Permission{"allow-exists", file_exists, {}, {}},
};
// A set lists permission names of its own catalog; resolving "file:read-all" visits these three
// permissions, and a member that names no permission throws during constant evaluation, which
// stops the build.
inline constexpr std::array<sv, 3> file_read_all{"allow-read-text", "allow-read-bytes", "allow-exists"};
inline constexpr std::array file_sets{PermissionSet{"read-all", file_read_all}};

inline constexpr std::array dialog_permissions{
    Permission{"allow-open", dialog_open, {}, {}},       Permission{"allow-save", dialog_save, {}, {}},
    Permission{"allow-message", dialog_message, {}, {}}, Permission{"allow-ask", dialog_ask, {}, {}},
    Permission{"allow-confirm", dialog_confirm, {}, {}},
};
inline constexpr std::array<sv, 5> dialog_all{"allow-open", "allow-save", "allow-message", "allow-ask",
                                              "allow-confirm"};
inline constexpr std::array dialog_sets{PermissionSet{"all", dialog_all}};

// The names "allow-save" and "allow-open-link" appear in more than one catalog without clashing,
// because a reference is looked up only inside the catalog before its colon.
inline constexpr std::array store_permissions{
    Permission{"allow-load", store_load, {}, {}},     Permission{"allow-get", store_get, {}, {}},
    Permission{"allow-set", store_set, {}, {}},       Permission{"allow-save", store_save, {}, {}},
    Permission{"allow-delete", store_delete, {}, {}}, Permission{"allow-clear", store_clear, {}, {}},
    Permission{"allow-keys", store_keys, {}, {}},
};
inline constexpr std::array<sv, 3> store_read_only{"allow-load", "allow-get", "allow-keys"};
inline constexpr std::array store_sets{PermissionSet{"read-only", store_read_only}};

// There are no sets here, so the process catalog below passes an empty set list.
inline constexpr std::array process_permissions{
    Permission{"allow-open-link", process_open_link, {}, {}},
    Permission{"allow-exit", process_exit, {}, {}},
    Permission{"allow-restart", process_restart, {}, {}},
};

inline constexpr std::array opener_permissions{
    Permission{"allow-open-link", opener_open_link, {}, {}},
    Permission{"allow-open-path", opener_open_path, {}, {}},
    Permission{"allow-reveal-item", opener_reveal_item, {}, {}},
};

inline constexpr std::array event_permissions{
    Permission{"allow-subscribe", event_subscribe, {}, {}},
    Permission{"allow-unsubscribe", event_unsubscribe, {}, {}},
    Permission{"allow-emit", event_emit, {}, {}},
    Permission{"allow-emit-to", event_emit_to, {}, {}},
};
inline constexpr std::array<sv, 2> event_listen{"allow-subscribe", "allow-unsubscribe"};
inline constexpr std::array event_sets{PermissionSet{"listen", event_listen}};

// These are glob patterns, and "main" has no wildcard, so it matches only a window labelled
// exactly "main".
inline constexpr std::array<sv, 1> capability_windows{"main"};
// Each reference names a single permission with one allowed command, so counting gives 12 allowed
// and 0 denied; the order here does not matter because resolution sorts the rows.
inline constexpr std::array<sv, 12> capability_permissions{
    "file:allow-read-text",   "file:allow-write-bytes", "dialog:allow-open",      "dialog:allow-save",
    "dialog:allow-message",   "store:allow-load",       "store:allow-get",        "store:allow-set",
    "store:allow-save",       "process:allow-open-link", "event:allow-subscribe", "event:allow-unsubscribe",
};
}  // namespace catalog_data

// One catalog for each native service and one for the window shell's events.
inline constexpr std::array<PermissionCatalog, 6> permission_catalogs{{
    {"file", Service::file_access, "file_", catalog_data::file_permissions, catalog_data::file_sets},
    {"dialog", Service::dialogs, "dialog_", catalog_data::dialog_permissions, catalog_data::dialog_sets},
    {"store", Service::store, "store_", catalog_data::store_permissions, catalog_data::store_sets},
    {"process", Service::processes, "process_", catalog_data::process_permissions, {}},
    {"opener", Service::opener, "opener_", catalog_data::opener_permissions, {}},
    {"event", Service::event, "event_", catalog_data::event_permissions, catalog_data::event_sets},
}};

// The resolution check below compares each grant's single window pattern with this label.
inline constexpr std::string_view main_window_label = "main";

inline constexpr AppCapability app_capability{
    .identifier = "tindrel-studio-capability",
    .description = "Tindrel Studio permissions",
    .windows = catalog_data::capability_windows,
    .webviews = {},
    .own_pages = true,
    .remote_urls = {},
    .platforms = {},
    .permissions = catalog_data::capability_permissions,
};

namespace detail {
// The counts must exist first because resolve_capability takes them as template arguments that
// size its arrays; an unknown reference throws here and fails compilation.
inline constexpr resolution::Counts app_counts = resolution::count(app_capability, permission_catalogs);
}

// resolve_capability throws if it fills a different number of rows than counted, so a count that
// disagrees with resolution also stops the build.
inline constexpr auto resolved_app_capability =
    resolve_capability<detail::app_counts.allowed, detail::app_counts.denied>(app_capability,
                                                                              permission_catalogs);

// The shell commands that the page sends, each admitted for the window "main".
inline constexpr std::array<std::string_view, 12> page_commands{
    "dialog_message_box", "dialog_open_file", "dialog_save_file", "event_subscribe",
    "event_unsubscribe",  "file_read_text",   "file_write_bytes", "process_open_link",
    "store_get",          "store_load",       "store_save",       "store_set",
};

namespace detail {
// page_commands is written in sorted order, so it can be compared position by position with the
// sorted allowed rows, and one shifted or missing name fails the check.
constexpr bool resolves_to_page_commands() {
  const auto& rows = resolved_app_capability.allowed;
  if (rows.size() != page_commands.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Sorted, so equal names side by side would show up here as a mismatch.
    if (rows[i].command != page_commands[i]) return false;
    const CommandGrant& g = rows[i].grant;
    // own_pages is true and the capability lists no remote URLs or web views, so each grant should
    // be own-origin with empty lists and an empty scope taken from the permission.
    if (g.origin != OriginKind::own || !g.remote_urls.empty() || !g.webviews.empty() ||
        !g.scope.empty() || g.windows.size() != 1 || g.windows[0] != main_window_label) {
      return false;
    }
  }
  // The distinct-name count is also checked through CommandAllowList itself, so the lookup type
  // sees the same 12 entries the page uses.
  return CommandAllowList(rows).entry_count() == 12;
}
}  // namespace detail

// Adding or removing a capability permission without editing page_commands in step makes
// compilation fail here.
static_assert(detail::resolves_to_page_commands(),
              "the capability must resolve to the twelve page commands, one grant each, for the window main");
// The deny list is empty because no catalog permission has deny entries.
static_assert(resolved_app_capability.denied.empty(), "no permission of the capability denies a command");

// The lists are spans over the resolved arrays; those arrays are inline constexpr with static
// storage, so the spans stay valid for the whole run.
inline constexpr CommandAllowList app_allow_list{resolved_app_capability.allowed};
// With no rows, grants returns an empty span for every command.
inline constexpr CommandAllowList app_deny_list{resolved_app_capability.denied};

}  // namespace tindrel::config
