// The asset table that the program carries, built from the page build in dist/.
#include <gtest/gtest.h>
#include <glib.h>

#include <cctype>
#include <map>
#include <ostream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support.hpp"
#include "tindrel/config/asset_lookup.hpp"
#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace {

using namespace tindrel::testing;
using tindrel::config::embedded_asset_table;
using tindrel::config::handle_scheme_request;
using tindrel::config::silent_log_sink;

// A key starts with "/" and is appended directly to TINDREL_DIST_DIR. An unreadable file gives an
// empty vector instead of a failure here, so tests that need the file assert its presence first.
std::vector<std::uint8_t> dist_file(const std::string& key) {
  auto bytes = read_file(std::string(TINDREL_DIST_DIR) + key);
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// count on a std::map key is 0 or 1, so this asks whether the page build has the key.
bool in_dist(const std::string& key) { return page_build_files().count(key) == 1; }

// Passes a URI through handle_scheme_request over the embedded table, with an empty header
// argument and the silent sink.
tindrel::config::Response request(const std::string& uri) {
  return handle_scheme_request(embedded_asset_table(), uri, {}, silent_log_sink());
}

// Hashed file names of the page build: a base name, a hyphen and eight characters.
const std::regex hashed_script(R"(/assets/[A-Za-z0-9_]+-[A-Za-z0-9_-]{8}\.js)");
// Has the same shape as hashed_script but matches style sheets. The hyphen and exactly eight
// characters keep unhashed names such as /index.html from matching.
const std::regex hashed_style(R"(/assets/[A-Za-z0-9_]+-[A-Za-z0-9_-]{8}\.css)");

TEST(RealAssetTable, HoldsEveryFileOfThePageBuildAndNothingElse) {
  const auto files = page_build_files();
  const auto table = embedded_asset_table();
  ASSERT_FALSE(files.empty()) << "no page build in " << TINDREL_DIST_DIR;
  std::set<std::string> keys;
  for (const auto& entry : table.entries()) keys.emplace(entry.key);
  std::set<std::string> expected;
  for (const auto& [key, path] : files) expected.insert(key);
  // Comparing the key sets first reports extra and missing entries together; the byte comparison
  // below then catches contents that differ from dist/.
  EXPECT_EQ(keys, expected) << "rebuild after changing dist/";
  for (const auto& [key, path] : files) {
    SCOPED_TRACE(key);
    EXPECT_EQ(table.get(key), read_file(path));
  }
}

TEST(RealAssetTable, PagePathsGiveTheHtmlPage) {
  const auto page = dist_file("/index.html");
  ASSERT_FALSE(page.empty());
  // Each path is expected to give index.html with status 200. Some are the page's own key, and
  // others name no stored file: the empty path, a doubled slash, no extension, a directory or a
  // missing script.
  for (const char* path : {"", "/", "/index.html", "//index.html", "/index", "/assets/", "/no/such/file.js"}) {
    SCOPED_TRACE(std::string("path \"") + path + "\"");
    const auto response = request(std::string("tindrel://localhost") + path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, page);
    EXPECT_EQ(response.header("Content-Type"), "text/html");
    EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "tindrel://localhost");
    EXPECT_EQ(response.header("Content-Security-Policy"), "");
  }
  // The page does not depend on the host, so another host gets the same bytes.
  EXPECT_EQ(request("tindrel://example.org/index.html").body, page);
}

TEST(RealAssetTable, ThePageScriptNamedByThePageIsServed) {
  const std::string html = text_of(dist_file("/index.html"));
  std::smatch match;
  // The script key is read from index.html itself, so the test follows whatever hash the build
  // chose.
  ASSERT_TRUE(std::regex_search(html, match, std::regex(R"(src="(/assets/[^"]+\.js)\")")))
      << "index.html names no script";
  const std::string key = match[1];
  const auto response = request("tindrel://localhost" + key);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "text/javascript");
  EXPECT_EQ(response.body, dist_file(key));
  // Every request decompresses anew, and gives the same bytes.
  EXPECT_EQ(request("tindrel://localhost" + key).body, response.body);
}

TEST(RealAssetTable, EveryFileHasTheContentTypeOfItsKind) {
  for (const auto& [key, path] : page_build_files()) {
    SCOPED_TRACE(key);
    std::string expected;
    if (std::regex_match(key, hashed_script)) {
      expected = "text/javascript";
    } else if (std::regex_match(key, hashed_style)) {
      expected = "text/css";
    } else if (key == "/index.html" || key == "/_redirects") {
      expected = "text/html";
    } else if (key == "/logo.png" || key == "/favicon.png") {
      expected = "image/png";
    } else if (key == "/_routes.json") {
      expected = "application/json";
    } else {
      // Any key outside the five fixed names and the two hashed patterns fails the test; continue
      // skips the request because there is no expected type to check.
      ADD_FAILURE() << "a file that the page build should not make: " << key;
      continue;
    }
    const auto response = request("tindrel://localhost" + key);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), expected);
    EXPECT_EQ(response.body, read_file(path));
  }
}

TEST(RealAssetTable, HoldsTheTwelvePageFiles) {
  const auto files = page_build_files();
  std::size_t scripts = 0, styles = 0;
  for (const auto& [key, path] : files) {
    scripts += std::regex_match(key, hashed_script);
    styles += std::regex_match(key, hashed_style);
  }
  std::string missing;
  for (const char* key : {"/index.html", "/favicon.png", "/logo.png", "/_redirects", "/_routes.json"}) {
    if (files.count(key) == 0) missing += std::string(" ") + key;
  }
  // Shortfalls are gathered into one message so that a single failure lists every absent file.
  if (scripts < 6) missing += " " + std::to_string(6 - scripts) + " of the six scripts";
  if (styles < 1) missing += " the style sheet";
  ASSERT_EQ(missing, "") << "the page build in " << TINDREL_DIST_DIR << " lacks files";

  const auto table = embedded_asset_table();
  // Twelve is the five fixed files plus six scripts plus one style sheet.
  EXPECT_EQ(table.size(), 12u);
  EXPECT_EQ(scripts, 6u);
  EXPECT_EQ(styles, 1u);
  EXPECT_EQ(table.script_digests().size(), 6u);
  EXPECT_TRUE(table.page_script_digests().empty());
}

TEST(RealAssetTable, ScriptDigestsAreTheSha256OfTheScripts) {
  std::vector<std::string> expected;
  // std::map iterates in key order, so expected is built in path order, and the index-wise
  // comparison below requires the same order from script_digests.
  for (const auto& [key, path] : page_build_files()) {  // in the order of their paths
    if (!key.ends_with(".js")) continue;
    const auto bytes = read_file(path);
    ASSERT_TRUE(bytes);
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                    &g_checksum_free);
    // The cast is needed because g_checksum_update takes a signed length.
    g_checksum_update(checksum.get(), bytes->data(), static_cast<gssize>(bytes->size()));
    guint8 digest[32];
    // g_checksum_get_digest reads length as the buffer size and writes back the digest size, which
    // is 32 for SHA-256.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &length);
    std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, length), &g_free);
    expected.push_back("'sha256-" + std::string(base64.get()) + "'");
  }
  const auto digests = embedded_asset_table().script_digests();
  ASSERT_EQ(digests.size(), expected.size());
  for (std::size_t i = 0; i < digests.size(); ++i) {
    EXPECT_EQ(digests[i], expected[i]);
    // 53 = 8 for 'sha256- plus 44 Base64 characters for 32 bytes (43 characters and one '=' pad)
    // plus the closing quote.
    EXPECT_EQ(digests[i].size(), 53u);
    EXPECT_TRUE(std::regex_match(std::string(digests[i]), std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')")))
        << digests[i];
  }
}

TEST(RealAssetTable, LogoPathsGiveTheLogo) {
  ASSERT_TRUE(in_dist("/logo.png")) << "no logo.png in the page build in " << TINDREL_DIST_DIR;
  const auto logo = dist_file("/logo.png");
  // The query, the fragment and a percent-encoded first letter are all expected to resolve to the
  // same /logo.png key.
  for (const char* uri : {"tindrel://localhost/logo.png", "tindrel://localhost/logo.png?v=2",
                          "tindrel://localhost/logo.png#top", "tindrel://localhost/%6cogo.png"}) {
    SCOPED_TRACE(uri);
    const auto response = request(uri);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "image/png");
    EXPECT_EQ(response.body, logo);
  }
  // Keys match case-sensitively, so Logo.png misses and gets the page fallback.
  const auto capital = request("tindrel://localhost/Logo.png");
  EXPECT_EQ(capital.header("Content-Type"), "text/html");
  EXPECT_EQ(capital.body, dist_file("/index.html"));
  EXPECT_EQ(request("tindrel://elsewhere/logo.png").body, dist_file("/index.html"));
  // No slash separates the host from the path here, and the page is expected rather than the logo.
  EXPECT_EQ(request("tindrel://localhostlogo.png").body, dist_file("/index.html"));
}

struct NamedFile {
  const char* key;
  const char* type;
  // Lets gtest print a parameter as its key instead of as raw bytes.
  friend void PrintTo(const NamedFile& f, std::ostream* os) { *os << f.key; }
};

class RealAssetTableFile : public ::testing::TestWithParam<NamedFile> {};

TEST_P(RealAssetTableFile, IsServedWithItsContentType) {
  const std::string key = GetParam().key;
  ASSERT_TRUE(in_dist(key)) << "no " << key << " in the page build in " << TINDREL_DIST_DIR;
  const auto response = request("tindrel://localhost" + key);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), GetParam().type);
  EXPECT_EQ(response.body, dist_file(key));
}

INSTANTIATE_TEST_SUITE_P(NamedFiles, RealAssetTableFile,
                         ::testing::Values(NamedFile{"/favicon.png", "image/png"}, NamedFile{"/logo.png", "image/png"},
                                           NamedFile{"/_redirects", "text/html"},
                                           NamedFile{"/_routes.json", "application/json"}),
                         [](const auto& info) {
                           // Test names keep only the letters and digits of the key, so
                           // "/_routes.json" becomes "routesjson"; gtest requires distinct keys to
                           // still give distinct names.
                           std::string name;
                           for (char c : std::string(info.param.key)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
