/*
 * Tests command admission through CommandCheck against the app's allow and deny lists. Also tests
 * how page addresses are classified as own or remote origins, glob matching, and compile-time
 * resolution of a capability into allow-list rows. A check returns either a list of grants or an
 * error of kind refused or not_found, each with its own message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tindrel/config/app_capability.hpp"
#include "tindrel/config/capability.hpp"

namespace {

using namespace tindrel::config;

// Built once from the permission catalogs and the app's lists, and shared by the tests below.
const CommandCheck app_check(permission_catalogs, app_allow_list, app_deny_list);

// The twelve commands the app's allow-list is expected to hold, in no particular order.
const std::vector<std::string> twelve_commands{
    "dialog_save_file", "dialog_open_file",  "dialog_message_box", "file_write_bytes",
    "file_read_text",   "store_load",        "store_get",          "store_set",
    "store_save",       "event_subscribe",   "event_unsubscribe",  "process_open_link",
};

// The schemes treated as served by the shell when a page address is classified.
const std::string_view served_schemes[] = {"tindrel"};

TEST(CommandCheck, AdmitsEachPageCommandForTheMainWindowAndOwnPages) {
  for (const std::string& command : twelve_commands) {
    SCOPED_TRACE(command);
    const auto verdict = app_check.check(command, "main", "main", PageOrigin::own_page());
    ASSERT_TRUE(verdict.ok()) << verdict.error().message;
    // Each admitted command gives exactly one grant: for own pages and the window "main" alone,
    // with no web view pattern and an empty scope.
    ASSERT_EQ(verdict->size(), 1u);
    const CommandGrant& grant = verdict->front();
    EXPECT_EQ(grant.origin, OriginKind::own);
    ASSERT_EQ(grant.windows.size(), 1u);
    EXPECT_EQ(grant.windows[0], "main");
    EXPECT_TRUE(grant.webviews.empty());
    EXPECT_TRUE(grant.scope.empty());
  }
}

TEST(CommandCheck, TheAllowListHasTwelveEntriesOfOneGrant) {
  std::vector<std::string> listed;
  for (std::string_view c : app_allow_list.commands()) listed.emplace_back(c);
  std::vector<std::string> expected = twelve_commands;
  std::sort(expected.begin(), expected.end());
  // commands() is compared with the sorted list, so it must yield the names in sorted order.
  EXPECT_EQ(listed, expected);
  for (std::string_view c : app_allow_list.commands()) EXPECT_EQ(app_allow_list.grants(c).size(), 1u) << c;
  EXPECT_TRUE(app_deny_list.rows().empty());
}

struct Refusal {
  std::string command;
  std::string window;
  std::string webview;
  PageOrigin origin;
};

// An unlisted command, a window other than "main" (compared case-sensitively) and an outside page
// all get the same refused error naming the command. Only the window label counts, as "main2" with
// web view "main" shows.
TEST(CommandCheck, RefusesOtherWindowsOutsidePagesAndUnlistedCommands) {
  const Refusal cases[] = {
      {"file_write_bytes", "settings", "settings", PageOrigin::own_page()},
      {"store_get", "Main", "Main", PageOrigin::own_page()},
      {"store_get", "main2", "main", PageOrigin::own_page()},  // the web view's label is no way in
      {"dialog_save_file", "main", "main", PageOrigin::remote("https://example.com/")},
      {"process_open_link", "main", "main", origin_of_page("https://tindrel.studio/docs", served_schemes)},
      {"opener_open_link", "main", "main", PageOrigin::own_page()},
      {"opener_open_path", "main", "main", PageOrigin::own_page()},
      {"dialog_ask", "main", "main", PageOrigin::own_page()},
      {"file_open", "main", "main", PageOrigin::own_page()},
      {"file_remove", "main", "main", PageOrigin::own_page()},
      {"event_emit", "main", "main", PageOrigin::own_page()},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.command + " from " + r.window);
    const auto verdict = app_check.check(r.command, r.window, r.webview, r.origin);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().kind, CommandError::Kind::refused);
    EXPECT_EQ(verdict.error().message, "the command allow-list does not admit the command " + r.command);
  }
}

// These names get not_found with its own message, not the refused error that a known but unlisted
// command gets.
TEST(CommandCheck, ACommandAddressedToNoServiceIsNotFound) {
  for (const char* command : {"greet", "", "files_read_text", "save_project"}) {
    SCOPED_TRACE(command);
    const auto verdict = app_check.check(command, "main", "main", PageOrigin::own_page());
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().kind, CommandError::Kind::not_found);
    EXPECT_EQ(verdict.error().message, "command " + std::string(command) + " not found");
  }
}

// The scheme is compared without regard to case, and any host of a served scheme is own. Remote
// origins keep the address exactly as given, even for unparsable text and the empty string.
TEST(PageOriginOf, OwnPagesAreTheAppOriginAndSchemesTheShellServes) {
  const std::pair<const char*, bool> cases[] = {
      {"tindrel://localhost/index.html", true},
      {"tindrel://localhost", true},
      {"TINDREL://localhost/", true},
      {"tindrel://other/index.html", true},  // the shell serves every host of its scheme
      {"https://localhost/index.html", false},
      {"http://127.0.0.1:1234/", false},
      {"https://tindrel.studio/docs", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [address, own] : cases) {
    SCOPED_TRACE(address);
    const PageOrigin origin = origin_of_page(address, served_schemes);
    EXPECT_EQ(origin.kind == OriginKind::own, own);
    if (!own) {
      EXPECT_EQ(origin.address, address);
    }
  }
  // With no served schemes, only the app origin itself stays own; another host of the same scheme
  // becomes remote.
  EXPECT_EQ(origin_of_page("tindrel://other/", {}).kind, OriginKind::remote);
  EXPECT_EQ(origin_of_page("tindrel://localhost/", {}).kind, OriginKind::own);
}

// "*" matches any run of characters, the empty one included, and "?" matches one character. The
// whole text must match, so "main" matches neither "main2" nor "mai".
TEST(GlobMatch, MatchesStarsAndQuestionMarks) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "mai"));
  EXPECT_TRUE(glob_match("main-*", "main-1"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("m?in", "main"));
  EXPECT_TRUE(glob_match("https://*.example.com/*", "https://a.b.example.com/x"));
  EXPECT_FALSE(glob_match("https://*.example.com/*", "https://example.org/x"));
}

// A capability for outside pages, to show that grants carry the capability's patterns.
namespace remote_data {
inline constexpr std::array<std::string_view, 1> windows{"viewer-*"};
inline constexpr std::array<std::string_view, 1> urls{"https://*.tindrel.studio/*"};
inline constexpr std::array<std::string_view, 2> permissions{"event:listen", "opener:allow-open-link"};
inline constexpr AppCapability capability{"remote", "outside pages", windows, {}, false, urls, {}, permissions};
// Counting first gives the array sizes that resolve_capability takes as template arguments, so
// both steps run at compile time.
inline constexpr auto counts = resolution::count(capability, permission_catalogs);
inline constexpr auto resolved = resolve_capability<counts.allowed, counts.denied>(capability, permission_catalogs);
// Two permissions expand to three allowed rows, so at least one permission stands for more than
// one command.
static_assert(resolved.allowed.size() == 3);
}  // namespace remote_data

// Grants keep the capability's window and URL patterns. A matching viewer window on a matching
// outside page is admitted, while an own page, another site, another window or a command outside
// the permissions is refused.
TEST(ResolveCapability, ExpandsSetsAndKeepsTheCapabilitysPatterns) {
  const CommandCheck check(permission_catalogs, CommandAllowList(remote_data::resolved.allowed), {});
  const auto outside = PageOrigin::remote("https://docs.tindrel.studio/page");
  EXPECT_TRUE(check.check("event_subscribe", "viewer-2", "x", outside).ok());
  EXPECT_TRUE(check.check("opener_open_link", "viewer-2", "x", outside).ok());
  EXPECT_FALSE(check.check("event_subscribe", "viewer-2", "x", PageOrigin::own_page()).ok());
  EXPECT_FALSE(check.check("event_subscribe", "viewer-2", "x", PageOrigin::remote("https://example.com/")).ok());
  EXPECT_FALSE(check.check("event_subscribe", "main", "x", outside).ok());
  EXPECT_FALSE(check.check("event_emit", "viewer-2", "x", outside).ok());
}

}  // namespace
