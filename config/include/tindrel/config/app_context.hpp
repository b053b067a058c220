// The application context: everything the desktop shell needs at start, fixed
// when the program is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tindrel/config/app_capability.hpp"
#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/capability.hpp"
#include "tindrel/config/semver.hpp"
#include "tindrel/config/settings.hpp"
#include "tindrel/config/url_scheme.hpp"
#include "tindrel/config/window_icon.hpp"

namespace tindrel::config {

inline constexpr std::string_view product_name = "Tindrel Studio";
inline constexpr std::string_view version_text = "1.1.0";
// The product's published description, kept word for word; the same page also runs in
// a browser, though this program is the desktop one.
inline constexpr std::string_view product_description =
    "A fun, browser-based pixel art creation app with dual-layer canvas";
inline constexpr std::string_view package_name = "tindrel-studio";

static_assert(parse_semver(version_text).has_value(), "the version must be a semantic version");

namespace detail {
inline constexpr std::string_view maker_name = "Quenbry";

constexpr bool is_reverse_domain(std::string_view id) noexcept {
  std::size_t labels = 0;
  for (;;) {
    const std::size_t dot = id.find('.');
    const std::string_view label = id.substr(0, dot);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    ++labels;
    if (dot == std::string_view::npos) return labels >= 2;
    id.remove_prefix(dot + 1);
  }
}

// "Quenbry <address>", put together while compiling so the text is a constant.
inline constexpr auto maker_chars = [] {
  std::array<char, maker_name.size() + 2 + settings::maker_email.size() + 1> out{};
  std::size_t i = 0;
  for (char c : maker_name) out[i++] = c;
  out[i++] = ' ';
  out[i++] = '<';
  for (char c : settings::maker_email) out[i++] = c;
  out[i++] = '>';
  return out;
}();
}  // namespace detail

static_assert(detail::is_reverse_domain(settings::app_identifier),
              "app_identifier in config/settings.json must be a reverse-domain name");
static_assert(settings::maker_email.find('@') != std::string_view::npos,
              "maker_email in config/settings.json must be an e-mail address");

inline constexpr std::string_view product_maker{detail::maker_chars.data(), detail::maker_chars.size()};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };

// One window. The defaults are the window shell's own; the window has no icon
// field because the shell gives every window the DefaultWindowIcon.
struct WindowSpec {
  std::string label = "main";
  bool create_at_start = true;
  std::string page = "index.html";  // a path of the application URL scheme
  std::string title;
  LogicalSize size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  std::optional<LogicalPosition> position;
  bool centered = false;
  std::optional<bool> keep_inside_work_area;

  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorated = true;
  bool shadow = true;
  bool focus_on_create = true;
  bool focusable = true;
  bool file_drop_handled = true;
  bool link_previews = true;

  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool private_browsing = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool https_scheme = false;
  bool scripts_disabled = false;
  bool input_accessory_view_disabled = false;

  // Left to the window shell when unset.
  std::optional<std::string> user_agent;
  std::optional<std::string> window_class_name;
  std::optional<Theme> theme;
  std::optional<LogicalPosition> title_bar_button_position;
  std::optional<std::string> tabbing_group;
  std::optional<std::string> extra_web_view_arguments;
  std::optional<std::string> window_effects;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  std::optional<bool> developer_tools;
  std::optional<Rgba> background_color;
  std::optional<bool> background_throttling;
  std::optional<std::string> web_view_data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;

  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;

  friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

// Path patterns of local files that a page might be allowed to read, with the flag off.
// It is configuration only: the program has no scheme that serves local files.
struct AssetScope {
  std::vector<std::string> patterns;
  bool enabled = false;
  friend bool operator==(const AssetScope&, const AssetScope&) = default;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<Header> extra_headers;
  bool isolation = false;
  bool freeze_prototype = false;
  std::vector<AppCapability> capabilities;
  AssetScope asset_scope;
};

struct AppSection {
  std::vector<WindowSpec> windows;
  SecuritySettings security;
  std::optional<std::string> tray_icon;
  bool global_script_interface = false;
  bool register_gtk_application = false;
  bool macos_private_api = false;
};

struct ServerAddress {
  std::string scheme;
  std::string host;
  int port = 0;
  std::string path;
  friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

struct BuildSection {
  std::string page_directory;
  std::optional<ServerAddress> dev_server;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> runner;
  std::vector<std::string> features;
  std::vector<std::string> watched_folders;
  friend bool operator==(const BuildSection&, const BuildSection&) = default;
};

struct PackagingSection {
  bool active = false;
  std::vector<std::string> icons;
  std::vector<std::string> resources;
  std::vector<std::string> external_programs;
  std::vector<std::string> file_associations;
  std::optional<std::string> publisher;
  std::optional<std::string> license;
  std::optional<std::string> description;
  friend bool operator==(const PackagingSection&, const PackagingSection&) = default;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> program_file_name;
  AppSection app;
  BuildSection build;
  PackagingSection packaging;
  std::map<std::string, std::string> service_settings;  // per native service; none set
};

struct ProductInfo {
  std::string name;
  SemVer version;
  std::string_view maker;
  std::string_view description;
  std::string_view package_name;
};

// 32 by 32 pixels of straight RGBA, rows from the top.
struct DefaultWindowIcon {
  static constexpr int width = 32;
  static constexpr int height = 32;
  std::span<const std::uint8_t, 4096> rgba;
};

struct AppContext {
  ShellConfig config;
  ProductInfo product;
  std::optional<DefaultWindowIcon> app_icon;  // none
  DefaultWindowIcon window_icon;
  CommandCheck command_check;
  std::unique_ptr<const AssetTable> assets;
  std::vector<std::string> service_global_scripts;  // none
};

// A value that should be fixed could not be made; the context cannot be built.
class ContextCreationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the whole context from constants and takes over `assets`. Reads no
// file, environment variable or argument. Throws ContextCreationError only if
// one of the fixed values fails to parse, which a correct build never does.
AppContext build_app_context(AssetTable assets);

// Parses an http(s) address into its parts.
Result<ServerAddress> parse_server_address(std::string_view address);

}  // namespace tindrel::config
