/*
 * Turns a request path into a page file from the asset table: the path is percent-decoded, its
 * UTF-8 repaired, and then tried as the name, the name with ".html", the name with "/index.html",
 * and finally "/index.html". The first hit is decompressed through AssetTable::get, HTML files are
 * passed through utf8_lossy once more, and the content type comes from the bytes or from the
 * extension of the requested name. Log lines go through a LogSink; glib_log_sink writes them to
 * GLib under the "Tindrel" domain and silent_log_sink drops them.
 */
#include "tindrel/config/asset_lookup.hpp"

#include <glib.h>

#include <array>
#include <initializer_list>
#include <string>

namespace tindrel::config {

namespace {

class GLibLogSink final : public LogSink {
 public:
  void write(LogLevel level, std::string_view line) const override {
    // A page file that cannot be served is worth a warning, not more: GLib's error level
    // aborts, and so does critical in a process run with G_DEBUG=fatal-criticals.
    const GLogLevelFlags flags = level == LogLevel::debug ? G_LOG_LEVEL_DEBUG : G_LOG_LEVEL_WARNING;
    // "%.*s" prints exactly line.size() bytes, so a line without a terminating NUL, or one holding
    // '%', is printed as it is.
    g_log("Tindrel", flags, "%.*s", static_cast<int>(line.size()), line.data());
  }
};

class SilentLogSink final : public LogSink {
 public:
  void write(LogLevel, std::string_view) const override {}
};

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view replacement_character = "\xef\xbf\xbd";

// A view over the same bytes, not a copy; it is valid only while `text` is.
std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Built with append: GCC 12 warns falsely about `"/" + std::string` at -O3.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

// Table keys start with '/': "app.js" becomes "/app.js", and "docs" with suffix ".html" becomes
// "/docs.html".
std::string key_of(std::string_view name, std::string_view suffix = {}) {
  return concat({name.starts_with('/') ? "" : "/", name, suffix});
}

}  // namespace

// Each sink is a function-local static, built on the first call and returned as the same object
// afterwards.
const LogSink& glib_log_sink() noexcept {
  static const GLibLogSink sink;
  return sink;
}

const LogSink& silent_log_sink() noexcept {
  static const SilentLogSink sink;
  return sink;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters after '%'; a malformed one such as "%zz", or a '%' near
    // the end, is copied as it is. "a%20b" becomes "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Invalid bytes become U+FFFD. The narrowed second-byte ranges rule out overlong forms (after E0
// or F0), surrogates (after ED) and values above U+10FFFF (after F4); C0, C1, F5 to FF and stray
// continuation bytes are replaced one byte at a time.
std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Length of the sequence and the range allowed for its second byte.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) {
      length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
      length = 3;
      if (b == 0xe0) low = 0xa0;
      if (b == 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      length = 4;
      if (b == 0xf0) low = 0x90;
      if (b == 0xf4) high = 0x8f;
    } else {
      out.append(replacement_character);
      ++i;
      continue;
    }
    // The longest valid prefix of the sequence is replaced as one.
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 1; k < length; ++k, ++j) {
      const std::uint8_t lo_bound = k == 1 ? low : 0x80;
      const std::uint8_t hi_bound = k == 1 ? high : 0xbf;
      if (j >= n || bytes[j] < lo_bound || bytes[j] > hi_bound) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      out.append(replacement_character);
    }
    i = j;
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) { return utf8_lossy(as_bytes(bytes)); }

// With no dot the whole name is compared as the extension, and anything not listed, including
// upper-case extensions such as "JS", is served as text/html.
std::string_view content_type_by_extension(std::string_view name) noexcept {
  const std::size_t dot = name.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  struct Row {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Row, 16> rows{{
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"bin", "application/octet-stream"},
  }};
  for (const Row& row : rows) {
    if (row.extension == extension) return row.type;
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> body) noexcept {
  // SVG names skip detection from the bytes. A detected text/plain is ignored in favour of the
  // extension, so a script or stylesheet keeps its own type.
  if (name.ends_with(".svg")) return content_type_by_extension(name);
  if (const auto detected = detect_file_type(body); detected && *detected != "text/plain") {
    return *detected;
  }
  return content_type_by_extension(name);
}

Result<Asset> lookup_asset(const AssetTable& table, std::string_view path, const LogSink& log) {
  // Only one trailing slash goes, so "/" becomes "" and is served as index.html.
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = utf8_lossy(percent_decode(path));
  std::string name;
  if (decoded.empty()) {
    name = "index.html";
  } else {
    // One leading slash is stripped here; key_of puts it back on every key.
    name = decoded.starts_with('/') ? decoded.substr(1) : decoded;
  }

  struct Try {
    std::string key;
    std::string_view fallback;  // what the log line calls this try
  };
  const std::array<Try, 4> tries{{
      {key_of(name), ""},
      {key_of(name, ".html"), ".html"},
      {key_of(name, "/index.html"), "/index.html"},
      {"/index.html", "index.html"},
  }};

  // The first try whose key is in the table wins. Tries 1 to 3 log before they run, each naming
  // the fallback it is about to make.
  for (std::size_t i = 0; i < tries.size(); ++i) {
    if (i == 1 || i == 2) {
      log.write(LogLevel::debug, concat({"asset ", name, " not found; trying ", name, tries[i].fallback}));
    } else if (i == 3) {
      log.write(LogLevel::debug, concat({"asset ", name, " not found; falling back to index.html"}));
    }
    auto bytes = table.get(tries[i].key);
    if (!bytes) continue;

    Asset asset;
    // HTML has its invalid UTF-8 replaced; other files are served byte for byte.
    if (tries[i].key.ends_with(".html")) {
      const std::string text = utf8_lossy(*bytes);
      asset.bytes.assign(text.begin(), text.end());
    } else {
      asset.bytes = std::move(*bytes);
    }
    // The type is taken from the requested name, not the key that hit: "docs" found as
    // "/docs.html" has no dot and gets text/html from the extension table unless its bytes are
    // detected as something else.
    asset.content_type = std::string(content_type_for(name, asset.bytes));
    return asset;
  }

  std::string message = concat({"asset not found: ", name});
  // Reached only when "/index.html" itself is missing; GLibLogSink writes this error as a warning.
  log.write(LogLevel::error, message);
  return fail(Error{std::move(message)});
}

}  // namespace tindrel::config
