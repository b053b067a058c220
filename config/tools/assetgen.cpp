// Build-time generator for the configuration library:
//   assetgen table    <page-dir> <out.cpp>        the asset table of the page build
//   assetgen icon     <icon.rgba> <out.cpp>       the default window icon
//   assetgen settings <settings.json> <out.hpp>   the shared settings as constants
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "table_builder.hpp"
#include "tindrel/config/glib_ptr.hpp"

namespace {

using tindrel::assetgen::brotli_compress;
using tindrel::assetgen::find_layout;

using tindrel::GChecksumPtr;
using tindrel::GCharPtr;
using tindrel::GDirPtr;
using tindrel::GErrorPtr;

class Failure : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> read_file(const std::string& path) {
  gchar* raw = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(path.c_str(), &raw, &length, &raw_error)) {
    GErrorPtr error(raw_error);
    throw Failure(error->message);
  }
  GCharPtr contents(raw);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.get());
  return {bytes, bytes + length};
}

void write_file(const std::string& path, const std::string& text) {
  GError* raw_error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &raw_error)) {
    GErrorPtr error(raw_error);
    throw Failure(error->message);
  }
}

// A C++ string literal body: printable ASCII as is, everything else as
// three-digit octal escapes, which never swallow the character after them.
std::string escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- asset table ----------------------------------------------------------

// Quality 9 stores the page script about 7% larger than 11 but decodes it about
// a fifth faster and compresses it ten times faster, which keeps builds short.
constexpr int compression_quality = 9;

struct PageFile {
  std::string key;   // "/" + path below the page directory
  std::string path;  // on disk
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> stream;
};

void list_files(const std::string& dir, const std::string& key_prefix, std::vector<PageFile>& out) {
  GError* raw_error = nullptr;
  GDirPtr handle(g_dir_open(dir.c_str(), 0, &raw_error));
  if (!handle) {
    GErrorPtr error(raw_error);
    throw Failure(error->message);
  }
  while (const char* name = g_dir_read_name(handle.get())) {
    GCharPtr full(g_build_filename(dir.c_str(), name, nullptr));
    const std::string key = key_prefix + "/" + name;
    if (g_file_test(full.get(), G_FILE_TEST_IS_DIR)) {
      list_files(full.get(), key, out);
    } else if (g_file_test(full.get(), G_FILE_TEST_IS_REGULAR)) {
      if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) {
        throw Failure("file name is not UTF-8: " + std::string(full.get()));
      }
      out.push_back({key, full.get(), {}, {}});
    }
  }
}

// A content-security-policy hash source: 'sha256-' and the Base64 digest.
std::string script_digest(const std::vector<std::uint8_t>& plain) {
  GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(checksum.get(), plain.data(), static_cast<gssize>(plain.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &length);
  GCharPtr base64(g_base64_encode(digest, length));
  return "'sha256-" + std::string(base64.get()) + "'";
}

void generate_table(const std::string& page_dir, const std::string& out_path) {
  if (!g_file_test(page_dir.c_str(), G_FILE_TEST_IS_DIR)) {
    throw Failure("no page build at " + page_dir + ": build the page first (npx vite build)");
  }
  std::vector<PageFile> files;
  list_files(page_dir, "", files);
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  if (std::none_of(files.begin(), files.end(), [](const PageFile& f) { return f.key == "/index.html"; })) {
    throw Failure("no index.html in " + page_dir + ": build the page first (npx vite build)");
  }
  for (PageFile& f : files) f.plain = read_file(f.path);

  // The largest files take longest; spread them over the machine's cores.
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 4));
  std::vector<std::thread> pool;
  std::vector<std::string> errors(workers);
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      try {
        for (std::size_t i = w; i < files.size(); i += workers) {
          files[i].stream = brotli_compress(files[i].plain, compression_quality);
        }
      } catch (const std::exception& e) {
        errors[w] = e.what();
      }
    });
  }
  for (std::thread& t : pool) t.join();
  for (const std::string& e : errors) {
    if (!e.empty()) throw Failure(e);
  }

  std::vector<std::string> keys;
  for (const PageFile& f : files) keys.push_back(f.key);
  const auto layout = find_layout(keys);
  if (!layout) throw Failure("no perfect-hash layout found for the page files");
  std::vector<const PageFile*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[layout->slot_of_key[i]] = &files[i];

  std::ostringstream out;
  out << "// Generated from the page build by tindrel-assetgen; do not edit.\n"
         "#include \"tindrel/config/asset_table.hpp\"\n\n"
         "namespace tindrel::config {\n"
         "namespace {\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const PageFile& f = *by_slot[slot];
    out << "\n// " << escape(f.key) << ": " << f.plain.size() << " bytes, " << f.stream.size()
        << " stored\nconstexpr unsigned char stream_" << slot << "[] =\n";
    const std::string_view stream = as_text(f.stream);
    for (std::size_t i = 0; i < stream.size(); i += 96) {
      out << "  \"" << escape(stream.substr(i, 96)) << "\"\n";
    }
    if (stream.empty()) out << "  \"\"\n";
    out << ";\n";
  }
  out << "\nconstexpr AssetEntry entries[] = {\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    out << "    {\"" << escape(by_slot[slot]->key) << "\", {stream_" << slot << ", " << by_slot[slot]->stream.size()
        << "}},\n";
  }
  out << "};\n\nconstexpr Displacement displacements[] = {\n";
  for (const auto& d : layout->displacements) out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
  out << "};\n";

  std::vector<std::string> digests;
  for (const PageFile& f : files) {
    if (f.key.ends_with(".js")) digests.push_back(script_digest(f.plain));
  }
  if (!digests.empty()) {
    out << "\n// SHA-256 of the scripts, in the order of their paths.\nconstexpr std::string_view script_digests[] = {\n";
    for (const std::string& d : digests) out << "    \"" << d << "\",\n";
    out << "};\n";
  }
  out << "}  // namespace\n\n"
         "AssetTable embedded_asset_table() noexcept {\n"
         "  return AssetTable({"
      << layout->seed << "ull, displacements}, entries, "
      << (digests.empty() ? "{}" : "script_digests")
      << ", {});\n"
         "}\n\n"
         "}  // namespace tindrel::config\n";
  write_file(out_path, out.str());
}

// ---- window icon ----------------------------------------------------------

void generate_icon(const std::string& icon_path, const std::string& out_path) {
  if (!g_file_test(icon_path.c_str(), G_FILE_TEST_EXISTS)) {
    throw Failure(icon_path +
                  " is missing: the default window icon (32x32 straight RGBA, 4096 bytes) must be there "
                  "before the configuration library can be built");
  }
  const std::vector<std::uint8_t> rgba = read_file(icon_path);
  if (rgba.size() != 4096) {
    throw Failure(icon_path + " holds " + std::to_string(rgba.size()) +
                  " bytes; a 32x32 RGBA icon has exactly 4096");
  }
  std::ostringstream out;
  out << "// Generated from icons/window-icon.rgba by tindrel-assetgen; do not edit.\n"
         "#include <array>\n"
         "#include \"tindrel/config/window_icon.hpp\"\n\n"
         "namespace tindrel::config {\n"
         "namespace {\n"
         "constexpr std::array<std::uint8_t, 4096> icon_rgba{\n";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out << (i % 16 == 0 ? "    " : " ") << static_cast<unsigned>(rgba[i]) << ",";
    if (i % 16 == 15) out << "\n";
  }
  out << "};\n"
         "}  // namespace\n\n"
         "std::span<const std::uint8_t, 4096> default_window_icon_rgba() noexcept { return icon_rgba; }\n\n"
         "}  // namespace tindrel::config\n";
  write_file(out_path, out.str());
}

// ---- settings --------------------------------------------------------------

bool is_identifier(std::string_view s) {
  if (s.empty() || !(g_ascii_isalpha(s[0]) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return g_ascii_isalnum(c) || c == '_'; });
}

void generate_settings(const std::string& json_path, const std::string& out_path) {
  const std::vector<std::uint8_t> text = read_file(json_path);
  nlohmann::json settings;
  try {
    settings = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw Failure(json_path + ": " + e.what());
  }
  if (!settings.is_object()) throw Failure(json_path + ": the settings must be a JSON object");
  for (const char* required : {"app_identifier", "docs_url", "website_url", "maker_email"}) {
    if (!settings.contains(required) || !settings[required].is_string()) {
      throw Failure(json_path + ": missing the text setting \"" + required + "\"");
    }
  }
  std::ostringstream out;
  out << "// Generated from config/settings.json by tindrel-assetgen; do not edit.\n"
         "#pragma once\n\n"
         "#include <string_view>\n\n"
         "namespace tindrel::config::settings {\n";
  for (const auto& [key, value] : settings.items()) {
    if (!value.is_string()) continue;  // only texts are settings of the shell
    if (!is_identifier(key)) throw Failure(json_path + ": setting name is not an identifier: " + key);
    out << "inline constexpr std::string_view " << key << " = \"" << escape(value.get<std::string>())
        << "\";\n";
  }
  out << "}  // namespace tindrel::config::settings\n";
  write_file(out_path, out.str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "table") {
      generate_table(args[1], args[2]);
    } else if (args.size() == 3 && args[0] == "icon") {
      generate_icon(args[1], args[2]);
    } else if (args.size() == 3 && args[0] == "settings") {
      generate_settings(args[1], args[2]);
    } else {
      std::fprintf(stderr, "usage: %s table|icon|settings <input> <output>\n", argv[0]);
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tindrel-assetgen: error: %s\n", e.what());
    return 1;
  }
  return 0;
}
