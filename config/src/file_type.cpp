// Recognising a file's type from its leading bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tindrel/config/asset_lookup.hpp"

namespace tindrel::config {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Compares signature with head from offset, converting each char to uint8_t so escapes such as
// 0xff compare equal whatever the signedness of char. A head too short to hold the whole signature
// never matches, so callers can probe any offset without their own bounds check. Signatures that
// hold NUL bytes must be sv literals, because a plain literal turned into a string_view stops at
// its first NUL and would compare fewer bytes.
bool has_at(Bytes head, std::size_t offset, std::string_view signature) noexcept {
  // For example, the tar row needs at least 257 + 5 = 262 bytes in head.
  if (head.size() < offset + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), head.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

// One row of the table below: the bytes expected at offset, and the media type returned when they
// are found.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Fixed byte strings at fixed offsets, most specific first.
constexpr std::array signatures{
    // Images
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "\x00\x00\x02\x00"sv, "image/x-icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "\x00\x00\x00\x0cJXL \r\n\x87\n"sv, "image/jxl"},
    Signature{0, "\xff\x0a"sv, "image/jxl"},
    Signature{0, "qoif"sv, "image/qoi"},
    // Video
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/x-matroska"},  // WebM is told apart below
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\x00\x00\x01\xba"sv, "video/mpeg"},
    Signature{0, "\x00\x00\x01\xb3"sv, "video/mpeg"},
    Signature{0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11"sv, "video/x-ms-asf"},
    // Audio
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    Signature{0, ".snd"sv, "audio/basic"},
    // Archives and binaries
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "PK\x07\x08"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "\xfd" "7zXZ\x00"sv, "application/x-xz"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Signature{0, "\x04\x22\x4d\x18"sv, "application/x-lz4"},
    Signature{0, "!<arch>\n"sv, "application/x-unix-archive"},
    Signature{0, "\xed\xab\xee\xdb"sv, "application/x-rpm"},
    Signature{0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
    Signature{0, "\x7f" "ELF"sv, "application/x-executable"},
    Signature{0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
    // Documents
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!PS"sv, "application/postscript"},
    Signature{0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "application/x-ole-storage"},
    // Fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
};

// RIFF containers name their kind at offset 8.
std::optional<std::string_view> riff_type(Bytes head) noexcept {
  // Only the three listed kinds get a type. Any other RIFF file returns no value, so
  // detect_file_type goes on to the signature table and the text checks.
  if (!has_at(head, 0, "RIFF")) return std::nullopt;
  if (has_at(head, 8, "WEBP")) return "image/webp";
  if (has_at(head, 8, "WAVE")) return "audio/x-wav";
  if (has_at(head, 8, "AVI ")) return "video/x-msvideo";
  return std::nullopt;
}

// ISO base media files carry their brand after "ftyp" at offset 4.
std::optional<std::string_view> iso_media_type(Bytes head) noexcept {
  // The 12-byte minimum stops a head that ends right after "ftyp" from falling through the brand
  // loop to the video/mp4 default. With 12 or more bytes, the four brand bytes at offset 8 are
  // present.
  if (!has_at(head, 4, "ftyp") || head.size() < 12) return std::nullopt;
  struct Brand {
    std::string_view brand;
    std::string_view type;
  };
  static constexpr std::array brands{
      Brand{"avif", "image/avif"}, Brand{"avis", "image/avif"},  Brand{"heic", "image/heic"},
      Brand{"heix", "image/heic"}, Brand{"heim", "image/heic"},  Brand{"heis", "image/heic"},
      Brand{"mif1", "image/heif"}, Brand{"msf1", "image/heif"},  Brand{"M4A ", "audio/mp4"},
      Brand{"M4B ", "audio/mp4"},  Brand{"M4V ", "video/x-m4v"}, Brand{"qt  ", "video/quicktime"},
      Brand{"3gp4", "video/3gpp"}, Brand{"3gp5", "video/3gpp"},  Brand{"3g2a", "video/3gpp2"},
  };
  // Brands are tried in table order and the first match gives the type.
  for (const Brand& b : brands) {
    if (has_at(head, 8, b.brand)) return b.type;
  }
  return "video/mp4";  // isom, mp41, mp42, avc1, dash and the rest of the family
}

// MPEG audio frames start with eleven set bits.
bool is_mpeg_audio_frame(Bytes head) noexcept {
  // Requires 0xff, then a second byte with its top three bits set and at least one bit under mask
  // 0x06 set. So 0xff 0xfb passes (0xfb & 0x06 = 0x02), while 0xff 0xf9 fails (0xf9 & 0x06 = 0).
  // It runs after the signature table, so rows that start with 0xff are tried first.
  return head.size() >= 2 && head[0] == 0xff && (head[1] & 0xe0) == 0xe0 && (head[1] & 0x06) != 0;
}

// Zip files whose first member is "mimetype" say what they are right after it.
std::optional<std::string_view> zip_document_type(Bytes head) noexcept {
  // The member name begins at byte 30 and "mimetype" is eight bytes long, so the stored type is
  // read from 30 + 8 = 38. Other zip files return no value and are left to the plain
  // application/zip rows.
  if (!has_at(head, 0, "PK\x03\x04") || !has_at(head, 30, "mimetype")) return std::nullopt;
  // Each test is a prefix match on the bytes from offset 38; nothing is required after the type
  // name.
  if (has_at(head, 38, "application/epub+zip")) return "application/epub+zip";
  if (has_at(head, 38, "application/vnd.oasis.opendocument.text"))
    return "application/vnd.oasis.opendocument.text";
  if (has_at(head, 38, "application/vnd.oasis.opendocument.spreadsheet"))
    return "application/vnd.oasis.opendocument.spreadsheet";
  if (has_at(head, 38, "application/vnd.oasis.opendocument.presentation"))
    return "application/vnd.oasis.opendocument.presentation";
  return std::nullopt;
}

// Vertical tab is not counted as white space here.
constexpr bool is_space(std::uint8_t b) noexcept {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f';
}

// Lowers ASCII A to Z only; every other byte, including those above 0x7f, is returned unchanged.
constexpr std::uint8_t lower(std::uint8_t b) noexcept {
  return (b >= 'A' && b <= 'Z') ? static_cast<std::uint8_t>(b + 32) : b;
}

// Only text is lowered, so prefix must be written in lower case; an upper-case letter in prefix
// can never match.
bool starts_with_nocase(Bytes text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != static_cast<std::uint8_t>(prefix[i])) return false;
  }
  return true;
}

// HTML: after leading white space, one of the usual opening tags ended by a
// blank or ">", or a comment.
bool looks_like_html(Bytes text) noexcept {
  // A tag counts only when the byte after it exists and is a space or ">". So "<b>" matches, while
  // "<br/>", "<pre>" and a head ending exactly at "<html" do not.
  static constexpr std::array<std::string_view, 16> tags{
      "<!doctype html", "<html", "<head", "<script", "<iframe", "<h1",   "<div",  "<font",
      "<table",         "<a",    "<style", "<title", "<b",      "<body", "<br",   "<p"};
  for (std::string_view tag : tags) {
    if (starts_with_nocase(text, tag) && text.size() > tag.size() &&
        (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
      return true;
    }
  }
  return starts_with_nocase(text, "<!--");
}

// "#!" followed by a shell, directly or through env.
bool looks_like_shell_script(Bytes text) noexcept {
  // Parsing starts at index 2, after "#!". Blanks and tabs are skipped before each word, and a
  // word ends at any white space.
  if (!starts_with_nocase(text, "#!")) return false;
  std::size_t i = 2;
  const auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  const auto next_word = [&] {
    skip_blanks();
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    return std::string_view(reinterpret_cast<const char*>(text.data()) + start, i - start);
  };
  const auto base_name = [](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  };
  // Worked case: "#!/usr/bin/env -S bash" gives "env", the option "-S" is skipped, and "bash" is
  // taken. At the end of the head, next_word returns an empty word, which ends the option loop and
  // matches no shell.
  std::string_view program = base_name(next_word());
  if (program == "env") {
    std::string_view arg = next_word();
    while (arg.starts_with("-")) arg = next_word();
    program = base_name(arg);
  }
  static constexpr std::array<std::string_view, 8> shells{"sh",  "bash", "dash", "zsh",
                                                          "ksh", "csh",  "tcsh", "fish"};
  // The name must equal a listed shell exactly, so "bash5" or "python3" gives false.
  return std::find(shells.begin(), shells.end(), program) != shells.end();
}

std::optional<std::string_view> text_type(Bytes head) noexcept {
  std::size_t start = 0;
  if (has_at(head, 0, "\xef\xbb\xbf")) start = 3;  // byte order mark
  while (start < head.size() && is_space(head[start])) ++start;
  // text is empty when head holds only white space, and every test on it then returns false.
  const Bytes text = head.subspan(start);
  if (looks_like_html(text)) return "text/html";
  if (starts_with_nocase(text, "<?xml")) return "text/xml";
  // The script test gets the whole head, so "#!" must be the first two bytes; a byte order mark or
  // a leading blank rules it out.
  if (looks_like_shell_script(head)) return "text/x-shellscript";
  return std::nullopt;
}

}  // namespace

// Order matters. The zip-document and WebM checks must run before the signature table, whose
// application/zip and Matroska rows would otherwise answer first. The MPEG frame and text checks
// come last as the loosest tests. An empty head matches nothing and returns no value.
std::optional<std::string_view> detect_file_type(std::span<const std::uint8_t> head) noexcept {
  if (auto type = zip_document_type(head)) return type;
  if (auto type = riff_type(head)) return type;
  if (auto type = iso_media_type(head)) return type;
  if (has_at(head, 0, "FORM") && has_at(head, 8, "AIFF")) return "audio/aiff";
  // "BM" alone is too common a text opening; bitmaps also have zeroed reserved bytes.
  if (has_at(head, 0, "BM") && has_at(head, 6, "\0\0\0\0"sv) && head.size() >= 26) return "image/bmp";
  // A Matroska head counts as WebM when "webm" appears anywhere in its first 64 bytes, or anywhere
  // in a shorter head; otherwise the table reports video/x-matroska.
  if (has_at(head, 0, "\x1a\x45\xdf\xa3") &&
      std::string_view(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(head.size(), 64))
              .find("webm") != std::string_view::npos) {
    return "video/webm";
  }
  // Rows are tried in table order and the first match wins.
  for (const Signature& s : signatures) {
    if (has_at(head, s.offset, s.bytes)) return s.type;
  }
  if (is_mpeg_audio_frame(head)) return "audio/mpeg";
  // Unrecognised binary data and plain text both end here, and text_type returns no value when no
  // text rule fits.
  return text_type(head);
}

}  // namespace tindrel::config
