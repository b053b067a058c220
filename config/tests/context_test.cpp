/*
 * Checks the application context that build_app_context assembles from the embedded asset table.
 * The tests cover the window and its capability, the product version and names, values shared with
 * the settings file, the window icon bytes, the security and build settings, and the asset table
 * and command check the context owns. Each test builds its own context through fresh_context, so
 * no test depends on another's state. Two tests read files named by build-time macros and compare
 * them with what the context carries.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support.hpp"
#include "tindrel/config/app_context.hpp"

namespace {

using namespace tindrel::config;
using tindrel::testing::read_file;

AppContext fresh_context() { return build_app_context(embedded_asset_table()); }

TEST(AppContext, HasOneWindowAndOneCapabilityBothLabelledMain) {
  const AppContext context = fresh_context();
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  ASSERT_EQ(context.config.app.security.capabilities.size(), 1u);
  const WindowSpec& window = context.config.app.windows.front();
  const AppCapability& capability = context.config.app.security.capabilities.front();
  EXPECT_EQ(window.label, "main");
  // The size is asserted first so that windows[0] is never read from an empty list.
  ASSERT_EQ(capability.windows.size(), 1u);
  EXPECT_EQ(capability.windows[0], "main");
  EXPECT_EQ(capability.identifier, "tindrel-studio-capability");
  EXPECT_EQ(capability.description, "Tindrel Studio permissions");
  EXPECT_TRUE(capability.own_pages);
  EXPECT_TRUE(capability.remote_urls.empty());
}

TEST(AppContext, TheWindowDiffersFromTheShellDefaultsOnlyInTitleSizeAndCentring) {
  const AppContext context = fresh_context();
  // A copy rather than a reference, because the fields that may differ are overwritten below.
  WindowSpec window = context.config.app.windows.front();
  EXPECT_EQ(window.title, "Tindrel Studio");
  EXPECT_EQ(window.size, (LogicalSize{1500, 950}));
  EXPECT_EQ(window.min_size, (LogicalSize{1500, 950}));
  EXPECT_FALSE(window.max_size.has_value());
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable);
  EXPECT_EQ(window.page, "index.html");

  // Resetting the four expected differences to a default-constructed spec and comparing the whole
  // structs makes the test fail on any other field that differs from the defaults.
  const WindowSpec defaults;
  window.title = defaults.title;
  window.size = defaults.size;
  window.min_size = defaults.min_size;
  window.centered = defaults.centered;
  EXPECT_EQ(window, defaults);
}

TEST(AppContext, ProductVersionIs110WithoutPreReleaseOrBuild) {
  const AppContext context = fresh_context();
  // The whole parsed version is compared here; config.version keeps the same version as text.
  EXPECT_EQ(context.product.version, (SemVer{1, 1, 0, "", ""}));
  EXPECT_TRUE(context.product.version.pre_release.empty());
  EXPECT_TRUE(context.product.version.build.empty());
  EXPECT_EQ(context.config.version, "1.1.0");
  EXPECT_EQ(context.product.name, "Tindrel Studio");
  EXPECT_EQ(context.config.product_name, "Tindrel Studio");
  EXPECT_EQ(context.product.package_name, "tindrel-studio");
  EXPECT_EQ(context.product.description, "A fun, browser-based pixel art creation app with dual-layer canvas");
}

TEST(AppContext, SettingsComeFromTheSharedSettingsFile) {
  // TINDREL_SETTINGS_FILE comes from the build; the ASSERT stops the test before parsing when
  // read_file returns nothing.
  const auto text = read_file(TINDREL_SETTINGS_FILE);
  ASSERT_TRUE(text);
  const auto settings = nlohmann::json::parse(text->begin(), text->end());
  const AppContext context = fresh_context();
  EXPECT_EQ(context.config.identifier, settings.at("app_identifier").get<std::string>());
  // The maker string is a fixed name followed by the settings e-mail in angle brackets.
  EXPECT_EQ(context.product.maker, "Quenbry <" + settings.at("maker_email").get<std::string>() + ">");
  EXPECT_EQ(settings::website_url, settings.at("website_url").get<std::string>());
  EXPECT_EQ(settings::docs_url, settings.at("docs_url").get<std::string>());
}

TEST(AppContext, TheWindowIconIsTheMascotIn4096Bytes) {
  const AppContext context = fresh_context();
  EXPECT_EQ(context.window_icon.rgba.size(), 4096u);
  // At four bytes per pixel the icon holds 4096 / 4 = 1024 pixels, and the product of the class
  // constants must match the buffer size.
  EXPECT_EQ(DefaultWindowIcon::width * DefaultWindowIcon::height * 4, 4096);
  EXPECT_FALSE(context.app_icon.has_value());
  const auto file = read_file(TINDREL_WINDOW_ICON_FILE);
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::equal(file->begin(), file->end(), context.window_icon.rgba.begin(),
                         context.window_icon.rgba.end()));
  // A figure on a transparent background: some pixels clear, some opaque.
  std::size_t clear = 0, opaque = 0;
  // Starting at index 3 and stepping by 4 visits only the fourth byte of each pixel, which is the
  // alpha channel in RGBA order, for 1024 reads in all.
  for (std::size_t i = 3; i < 4096; i += 4) {
    clear += context.window_icon.rgba[i] == 0;
    opaque += context.window_icon.rgba[i] == 255;
  }
  EXPECT_GT(clear, 0u);
  EXPECT_GT(opaque, 0u);
}

TEST(AppContext, SecurityNoPolicyNoLocalFileSchemeNoServiceSettings) {
  const AppContext context = fresh_context();
  const SecuritySettings& security = context.config.app.security;
  EXPECT_FALSE(security.content_security_policy.has_value());
  EXPECT_FALSE(security.dev_content_security_policy.has_value());
  EXPECT_TRUE(security.extra_headers.empty());
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.isolation);
  EXPECT_FALSE(security.asset_scope.enabled);
  EXPECT_EQ(security.asset_scope.patterns, (std::vector<std::string>{"$APPDATA/**", "$RESOURCE/**"}));
  EXPECT_TRUE(context.config.service_settings.empty());
  EXPECT_TRUE(context.service_global_scripts.empty());
  EXPECT_FALSE(context.config.app.global_script_interface);
  EXPECT_EQ(context.config.build.page_directory, "../dist");
  ASSERT_TRUE(context.config.build.dev_server.has_value());
  EXPECT_EQ(context.config.build.dev_server->port, 1234);
  EXPECT_EQ(context.config.build.dev_server->path, "/");
}

TEST(AppContext, OwnsTheAssetTableAndTheCommandCheck) {
  const AppContext context = fresh_context();
  ASSERT_NE(context.assets, nullptr);
  const auto page = lookup_asset(*context.assets, "/", silent_log_sink());
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->content_type, "text/html");
  // The check is exercised both ways for the main window on its own page: store_load is admitted
  // and opener_open_link is refused.
  EXPECT_TRUE(context.command_check.check("store_load", "main", "main", PageOrigin::own_page()).ok());
  EXPECT_FALSE(context.command_check.check("opener_open_link", "main", "main", PageOrigin::own_page()).ok());
}

TEST(ServerAddress, ParsesHttpAddressesAndRefusesOthers) {
  const auto dev = parse_server_address("http://127.0.0.1:1234/");
  ASSERT_TRUE(dev.ok());
  EXPECT_EQ(*dev, (ServerAddress{"http", "127.0.0.1", 1234, "/"}));
  // With no port in the address, the https scheme yields port 443.
  EXPECT_EQ(parse_server_address("https://localhost/")->port, 443);
  // The refused inputs are empty text, an address with no scheme, a non-http scheme, a scheme with
  // no host, and an unclosed bracketed host.
  for (const char* bad : {"", "127.0.0.1:1234", "ftp://localhost/", "http://", "http://[::1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_server_address(bad).ok());
  }
}

}  // namespace
