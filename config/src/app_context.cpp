#include "tindrel/config/app_context.hpp"
#include "tindrel/config/glib_ptr.hpp"

#include <glib.h>

#include <utility>

namespace tindrel::config {

namespace {
// The development server: plain HTTP on the loopback interface.
constexpr std::string_view dev_server_address = "http://127.0.0.1:1234/";
}  // namespace

Result<ServerAddress> parse_server_address(std::string_view address) {
  const std::string text(address);
  GError* raw_error = nullptr;
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw_error));
  if (!uri) {
    const GErrorPtr error(raw_error);
    return fail(Error{"invalid address " + text + ": " + error->message});
  }
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const std::string_view scheme_view = scheme ? scheme : "";
  if ((scheme_view != "http" && scheme_view != "https") || host == nullptr || *host == '\0') {
    return fail(Error{"invalid address " + text + ": not an http(s) address with a host"});
  }
  int port = g_uri_get_port(uri.get());
  if (port < 0) port = scheme_view == "https" ? 443 : 80;
  return ServerAddress{std::string(scheme_view), host, port, g_uri_get_path(uri.get())};
}

AppContext build_app_context(AssetTable assets) {
  // 1. Product name, version text and identifier.
  std::string name(product_name);
  std::string version(version_text);
  std::string identifier(settings::app_identifier);

  // 2. The one window; only title, size, minimum size and centring differ from the defaults.
  WindowSpec window;
  window.label = std::string(main_window_label);
  window.title = name;
  window.size = {1500, 950};
  window.min_size = LogicalSize{1500, 950};
  window.centered = true;

  // 3. Local files the shell could serve, with that scheme switched off.
  AssetScope scope{{"$APPDATA/**", "$RESOURCE/**"}, false};

  // 4-5. Security settings and the application section.
  SecuritySettings security;
  security.capabilities.push_back(app_capability);
  security.asset_scope = std::move(scope);
  AppSection app;
  app.windows.push_back(std::move(window));
  app.security = std::move(security);

  // 6. Build section.
  auto dev_server = parse_server_address(dev_server_address);
  if (!dev_server) throw ContextCreationError(dev_server.error().message);
  BuildSection build;
  build.page_directory = "../dist";
  build.dev_server = std::move(dev_server).value();

  // 7. Packaging section.
  PackagingSection packaging;
  packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                     "icons/icon.ico"};

  // 8. The shell's configuration.
  ShellConfig config{std::move(name), std::move(version), std::move(identifier), std::nullopt,
                     std::move(app),  std::move(build),   std::move(packaging),  {}};

  // 9. The asset table moves into storage of the context.
  auto owned_assets = std::make_unique<const AssetTable>(std::move(assets));

  // 10. Product information.
  constexpr auto version_parsed = parse_semver(version_text);
  static_assert(version_parsed.has_value());
  ProductInfo product{std::string(product_name), *version_parsed, product_maker, product_description,
                      package_name};

  // 11-12. Catalogs and allow-list were resolved while compiling; the check holds them.
  CommandCheck check(permission_catalogs, app_allow_list, app_deny_list);

  // 13. The context.
  return AppContext{std::move(config),
                    std::move(product),
                    std::nullopt,
                    DefaultWindowIcon{default_window_icon_rgba()},
                    check,
                    std::move(owned_assets),
                    {}};
}

}  // namespace tindrel::config
