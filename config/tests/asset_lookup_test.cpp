// The lookup and the URL-scheme handler on small tables made for the purpose.
#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "table_builder.hpp"
#include "tindrel/config/asset_lookup.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace {

using namespace tindrel::testing;
using tindrel::assetgen::OwnedAssetTable;
using tindrel::config::handle_scheme_request;
using tindrel::config::LogLevel;
using tindrel::config::lookup_asset;
using tindrel::config::glib_log_sink;
using tindrel::config::silent_log_sink;

// The page served for every path the table cannot answer; most cases below expect these bytes.
const std::string index_html = "<!doctype html>\n<html><body><div id=\"root\"></div></body></html>\n";
const std::string about_html = "<!doctype html><title>About</title>";
const std::string guide_html = "<!doctype html><title>Guide</title>";
const std::string script = "(()=>{console.log(\"page\")})();\n";
const std::string style = ":root{color:black}\n";
// Stored under /_redirects and served as it is; the cases below expect it typed text/html.
const std::string redirects = "# every path is the page\n/* /index.html 200\n";
const std::string routes = "{\"version\":1,\"include\":[\"/*\"],\"exclude\":[\"/assets/*\",\"/favicon.png\"]}";
const std::string drawing = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
// Has no extension and no markup, yet the cases expect text/html for it.
const std::string readme = "plain words";
const std::string broken_html = "<p>caf\xe9 \xff</p>";  // Latin-1 bytes, not UTF-8

// Two PNG-like bodies of different sizes, so serving the wrong one is caught.
const auto logo = png_like(30000, 11);
const auto favicon = png_like(9000, 12);

// The table most lookup tests share, built fresh by each test that uses it.
OwnedAssetTable site_table() {
  return OwnedAssetTable({
      {"/index.html", bytes_of(index_html)},
      {"/about.html", bytes_of(about_html)},
      {"/guide/index.html", bytes_of(guide_html)},
      {"/assets/index-AbCd1234.js", bytes_of(script)},
      {"/assets/index-EfGh5678.css", bytes_of(style)},
      {"/logo.png", logo},
      {"/favicon.png", favicon},
      {"/_redirects", bytes_of(redirects)},
      {"/_routes.json", bytes_of(routes)},
      {"/drawing.svg", bytes_of(drawing)},
      {"/readme", bytes_of(readme)},
      {"/broken.html", bytes_of(broken_html)},
  });
}

// One lookup case: the path asked for, the body and type expected, and how many debug lines the
// lookup must log.
struct Expect {
  std::string path;
  std::vector<std::uint8_t> body;
  std::string type;
  std::size_t debug_lines;
};

TEST(AssetLookup, FindsFilesAndFallsBackToThePage) {
  const OwnedAssetTable owned = site_table();
  const auto table = owned.view();
  const auto page = bytes_of(index_html);
  // The debug count traces the tries. "/index" misses once, then finds index.html (1). "/guide"
  // misses guide and guide.html before guide/index.html (2). A path found nowhere logs three
  // misses before the page is served.
  const Expect cases[] = {
      {"", page, "text/html", 0},
      {"/", page, "text/html", 0},
      {"/index.html", page, "text/html", 0},
      {"//index.html", page, "text/html", 0},  // one "/" dropped, the key keeps the other
      {"index.html", page, "text/html", 0},
      {"/index", page, "text/html", 1},        // through the ".html" try
      {"/assets/", page, "text/html", 3},      // misses as assets, assets.html, assets/index.html
      {"/assets", page, "text/html", 3},
      {"/Logo.png", page, "text/html", 3},     // keys compare byte for byte
      {"/missing.js", page, "text/html", 3},   // typed by the body that is served
      {"/%ff", page, "text/html", 3},          // invalid UTF-8 never fails the request
      {"/%zz", page, "text/html", 3},
      {"/about", bytes_of(about_html), "text/html", 1},
      {"/guide", bytes_of(guide_html), "text/html", 2},
      {"/guide/", bytes_of(guide_html), "text/html", 2},
      {"/logo.png", logo, "image/png", 0},
      {"/%6cogo.png", logo, "image/png", 0},
      {"/logo.png/", logo, "image/png", 0},
      {"/favicon.png", favicon, "image/png", 0},
      {"/assets/index-AbCd1234.js", bytes_of(script), "text/javascript", 0},
      {"/assets/index-EfGh5678.css", bytes_of(style), "text/css", 0},
      {"/_redirects", bytes_of(redirects), "text/html", 0},
      {"/_routes.json", bytes_of(routes), "application/json", 0},
      {"/drawing.svg", bytes_of(drawing), "image/svg+xml", 0},
      {"/readme", bytes_of(readme), "text/html", 0},
      {"/broken.html", bytes_of("<p>caf\xef\xbf\xbd \xef\xbf\xbd</p>"), "text/html", 0},
      {"/nothing.svg", page, "image/svg+xml", 3},  // the ".svg" rule looks at the name only
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    // A fresh log per case keeps debug counts from adding up across cases.
    RecordingLog log;
    const auto asset = lookup_asset(table, c.path, log);
    ASSERT_TRUE(asset.ok()) << asset.error().message;
    EXPECT_EQ(asset->bytes, c.body);
    EXPECT_EQ(asset->content_type, c.type);
    EXPECT_EQ(log.count(LogLevel::debug), c.debug_lines);
    // No case, not even a miss, may log an error while the page exists.
    EXPECT_EQ(log.count(LogLevel::error), 0u);
  }
}

// A miss on "/assets/" logs one line per try, each naming the file it missed. The third line names
// both the path and the page it falls back to.
TEST(AssetLookup, LogsEachMissWithTheNameAndTheNextTry) {
  const OwnedAssetTable owned = site_table();
  RecordingLog log;
  ASSERT_TRUE(lookup_asset(owned.view(), "/assets/", log).ok());
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].second.find("assets.html"), std::string::npos) << log.lines[0].second;
  EXPECT_NE(log.lines[1].second.find("assets/index.html"), std::string::npos) << log.lines[1].second;
  EXPECT_NE(log.lines[2].second.find("assets"), std::string::npos) << log.lines[2].second;
  EXPECT_NE(log.lines[2].second.find("index.html"), std::string::npos) << log.lines[2].second;
}

// With no /index.html in the table, the fallback itself fails. The error message names the file
// sought: index.html for the empty and root paths, and the directory name for "/docs/". Exactly
// one error line is logged.
TEST(AssetLookup, WithoutThePageAMissingFileIsAnErrorNamingIt) {
  const OwnedAssetTable owned({
      {"/logo.png", logo},
      {"/about.html", bytes_of(about_html)},
  });
  const auto table = owned.view();
  for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
           {"/missing.png", "missing.png"}, {"", "index.html"}, {"/", "index.html"}, {"/docs/", "docs"}}) {
    SCOPED_TRACE("path \"" + path + "\"");
    RecordingLog log;
    const auto asset = lookup_asset(table, path, log);
    ASSERT_FALSE(asset.ok());
    EXPECT_NE(asset.error().message.find(name), std::string::npos) << asset.error().message;
    ASSERT_EQ(log.count(LogLevel::error), 1u);
  }
  // Entries that exist are still found, including through the ".html" try.
  EXPECT_EQ(lookup_asset(table, "/logo.png", silent_log_sink())->bytes, logo);
  EXPECT_EQ(lookup_asset(table, "/about", silent_log_sink())->bytes, bytes_of(about_html));
}

// Checks at the GLib level that a miss without the page logs exactly one warning and nothing
// louder, so a run with fatal criticals survives it.
TEST(AssetLookup, AMissingFileIsLoggedToGLibAsAWarningThatFatalCriticalsLeaveAlone) {
  // What G_DEBUG=fatal-criticals sets: a critical line would abort this test.
  const GLogLevelFlags fatal_before =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  std::vector<GLogLevelFlags> levels;
  // Catches every level in the "Tindrel" domain, fatal flag included, and records it instead of
  // printing it.
  const guint handler = g_log_set_handler(
      "Tindrel", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
      [](const gchar*, GLogLevelFlags level, const gchar*, gpointer seen) {
        static_cast<std::vector<GLogLevelFlags>*>(seen)->push_back(level);
      },
      &levels);
  const OwnedAssetTable owned({{"/logo.png", logo}});
  const bool found = lookup_asset(owned.view(), "/missing.png", glib_log_sink()).ok();
  // The handler and the fatal mask are restored right after the call, before any expectation, so
  // the process-wide GLib settings don't reach later tests.
  g_log_remove_handler("Tindrel", handler);
  g_log_set_always_fatal(fatal_before);

  EXPECT_FALSE(found);
  std::vector<GLogLevelFlags> loud;
  // Debug lines are dropped. What remains must be a single value equal to G_LOG_LEVEL_WARNING,
  // with no fatal flag set on it.
  for (GLogLevelFlags level : levels) {
    if ((level & G_LOG_LEVEL_DEBUG) == 0) loud.push_back(level);
  }
  EXPECT_EQ(loud, std::vector<GLogLevelFlags>{G_LOG_LEVEL_WARNING});
}

// A stored entry that no longer decodes behaves like a missing file: the page is served in its
// place.
TEST(AssetLookup, ADamagedEntryIsServedLikeAMissingOne) {
  OwnedAssetTable owned({
      {"/index.html", bytes_of(index_html)},
      {"/logo.png", logo},
  });
  auto damaged = std::vector<std::uint8_t>(owned.stored("/logo.png").begin(), owned.stored("/logo.png").end());
  // Cutting 100 bytes off the stored stream is enough to make the entry unreadable.
  damaged.resize(damaged.size() - 100);
  owned.set_stored("/logo.png", damaged);

  const auto asset = lookup_asset(owned.view(), "/logo.png", silent_log_sink());
  ASSERT_TRUE(asset.ok());
  EXPECT_EQ(asset->bytes, bytes_of(index_html));
  EXPECT_EQ(asset->content_type, "text/html");

  // With the page itself damaged, nothing is left to fall back to.
  auto page = std::vector<std::uint8_t>(owned.stored("/index.html").begin(), owned.stored("/index.html").end());
  // Flipping one middle byte and appending another damages the page as well. The request for the
  // damaged logo then has no fallback and yields 500.
  page[page.size() / 2] ^= 0xff;
  page.push_back(0x42);
  owned.set_stored("/index.html", page);
  const auto response = handle_scheme_request(owned.view(), "tindrel://localhost/logo.png", {}, silent_log_sink());
  EXPECT_EQ(response.status, 500);
}

// For every case, the response is 200 with exactly two headers: the origin header first and
// Content-Type second.
TEST(SchemeRequest, AnswersWithStatusTypeAndOrigin) {
  const OwnedAssetTable owned = site_table();
  const auto table = owned.view();
  struct Case {
    std::string uri;
    std::vector<std::uint8_t> body;
    std::string type;
  };
  const auto page = bytes_of(index_html);
  const Case cases[] = {
      {"tindrel://localhost/index.html", page, "text/html"},
      {"tindrel://localhost/", page, "text/html"},
      {"tindrel://localhost", page, "text/html"},
      {"tindrel://localhost/logo.png?v=2", logo, "image/png"},
      {"tindrel://localhost/logo.png#top", logo, "image/png"},
      {"tindrel://localhost/logo.png#top?v=2", logo, "image/png"},
      {"tindrel://localhost/%6cogo.png", logo, "image/png"},
      {"tindrel://localhost/Logo.png", page, "text/html"},
      {"tindrel://localhost/_redirects", bytes_of(redirects), "text/html"},
      {"tindrel://localhost/_routes.json", bytes_of(routes), "application/json"},
      {"tindrel://example.com/logo.png", page, "text/html"},  // another host: the page
      {"tindrel://127.0.0.1/logo.png", page, "text/html"},
      {"https://localhost/logo.png", page, "text/html"},
      {"tindrel://localhost.example/logo.png", page, "text/html"},
      // The origin ends at "/" or with the address: these name other hosts.
      {"tindrel://localhostlogo.png", page, "text/html"},
      {"tindrel://localhost%2flogo.png", page, "text/html"},
      {"tindrel://localhost:8080/logo.png", page, "text/html"},
      {"", page, "text/html"},
      {"?logo.png", page, "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto response = handle_scheme_request(table, c.uri, {}, silent_log_sink());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.headers[0], (tindrel::config::Header{"Access-Control-Allow-Origin", "tindrel://localhost"}));
    EXPECT_EQ(response.headers[1], (tindrel::config::Header{"Content-Type", c.type}));
    // Header names are looked up without regard to case, and an absent header reads as empty, so
    // no policy header appears unless configured.
    EXPECT_EQ(response.header("content-security-policy"), "");
  }
}

// Without the page, a miss is 500 with a text/plain body naming the file. The query was cut before
// the lookup, so "x=1" is absent from the text.
TEST(SchemeRequest, WithoutThePageAMissingFileIsStatus500InPlainText) {
  const OwnedAssetTable owned({{"/logo.png", logo}});
  const auto response =
      handle_scheme_request(owned.view(), "tindrel://localhost/missing.png?x=1", {}, silent_log_sink());
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.header("Content-Type"), "text/plain");
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "tindrel://localhost");
  const std::string text = text_of(response.body);
  EXPECT_NE(text.find("missing.png"), std::string::npos) << text;
  EXPECT_EQ(text.find("x=1"), std::string::npos) << text;
}

// Configured headers keep their place at the front, ahead of the two headers the handler adds.
TEST(SchemeRequest, ConfiguredHeadersComeFirst) {
  const OwnedAssetTable owned = site_table();
  const tindrel::config::Header configured[] = {{"X-Frame-Options", "DENY"}};
  const auto response = handle_scheme_request(owned.view(), "tindrel://localhost/", configured, silent_log_sink());
  ASSERT_EQ(response.headers.size(), 3u);
  EXPECT_EQ(response.headers[0].first, "X-Frame-Options");
  EXPECT_EQ(response.headers[1].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(response.headers[2].first, "Content-Type");
}

}  // namespace
