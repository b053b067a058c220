#include "services/link_pattern.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <glib.h>

namespace tindrel::runtime::services {

namespace {

constexpr std::array<std::string_view, 4> schemes{"http://", "https://", "mailto:", "tel:"};
constexpr std::string_view mail_scheme = "mailto:";

bool is_word_char(char c) noexcept { return g_ascii_isalnum(c) || c == '_'; }

// Printable ASCII only: no space, no control character, nothing a handler
// might read as the end of one address and the start of another.
bool is_plain_text(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

constexpr std::array<std::string_view, 5> mail_parameters{"to", "cc", "bcc", "subject", "body"};

// One pass of percent-decoding: "%" and two hexadecimal digits become their
// byte; any other "%" stays as it is.
std::string decoded_once(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() && text[i] == '%' ? g_ascii_xdigit_value(text[i + 1]) : -1;
    const int low = high >= 0 ? g_ascii_xdigit_value(text[i + 2]) : -1;
    if (low < 0) {
      decoded += text[i];
      continue;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// The text as a handler that decodes it any number of times would read it:
// decoded until it stops changing. Each change shortens it, so this ends.
std::string fully_decoded(std::string_view text) {
  std::string current(text);
  for (std::string next = decoded_once(current); next != current; next = decoded_once(current)) {
    current = std::move(next);
  }
  return current;
}

// UTF-8 without any control character (NUL, CR, LF, the rest of C0, DEL,
// C1) or line separator: nothing a mail client could read as a new header.
bool is_clean_text(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* c = text.data(); c < text.data() + text.size(); c = g_utf8_next_char(c)) {
    const gunichar u = g_utf8_get_char(c);
    const GUnicodeType type = g_unichar_type(u);
    if (type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR) {
      return false;
    }
  }
  return true;
}

// Whether a decoded parameter name, without the spaces around it and in any
// case, is one that a mail needs.
bool is_mail_parameter(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  name = name.substr(first, name.find_last_not_of(' ') + 1 - first);
  return std::any_of(mail_parameters.begin(), mail_parameters.end(), [&](std::string_view allowed) {
    return std::equal(name.begin(), name.end(), allowed.begin(), allowed.end(),
                      [](char a, char b) { return g_ascii_tolower(a) == b; });
  });
}

// Whether a decoded text, split again by a handler that decodes before it
// splits, would set a parameter that a mail does not need.
bool sets_other_parameter(std::string_view text) {
  for (std::size_t at = text.find_first_of("&;?#"); at != std::string_view::npos;) {
    text.remove_prefix(at + 1);
    at = text.find_first_of("&;?#");
    const std::string_view piece = text.substr(0, at);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos && !is_mail_parameter(piece.substr(0, equals))) return true;
  }
  return false;
}

// The addresses or a parameter's value: clean and harmless however often decoded.
bool is_safe_mail_text(std::string_view text) {
  const std::string decoded = fully_decoded(text);
  return is_clean_text(decoded) && !sets_other_parameter(decoded);
}

// A mail address whose query holds only the parameters a mail needs, with
// no fragment and no ";" that a handler might read as another parameter.
bool is_safe_mail_link(std::string_view address) {
  if (address.find('#') != std::string_view::npos) return false;
  const std::string_view rest = address.substr(mail_scheme.size());
  const std::size_t question = rest.find('?');
  if (!is_safe_mail_text(rest.substr(0, question))) return false;
  if (question == std::string_view::npos) return true;
  std::string_view query = rest.substr(question + 1);
  if (query.find(';') != std::string_view::npos) return false;
  for (;;) {
    const std::string_view parameter = query.substr(0, query.find('&'));
    const std::size_t equals = parameter.find('=');
    if (!is_mail_parameter(fully_decoded(parameter.substr(0, equals)))) return false;
    if (equals != std::string_view::npos && !is_safe_mail_text(parameter.substr(equals + 1))) return false;
    if (parameter.size() == query.size()) return true;
    query.remove_prefix(parameter.size() + 1);
  }
}

}  // namespace

bool is_openable_link(std::string_view address) noexcept {
  try {
    const auto scheme = std::find_if(schemes.begin(), schemes.end(),
                                     [&](std::string_view s) { return address.starts_with(s); });
    if (scheme == schemes.end()) return false;
    const std::string_view rest = address.substr(scheme->size());
    if (rest.size() < 2 || !is_word_char(rest.front()) || !is_plain_text(address)) return false;
    if (*scheme == mail_scheme && !is_safe_mail_link(address)) return false;
    return g_uri_is_valid(std::string(address).c_str(), G_URI_FLAGS_NONE, nullptr);
  } catch (...) {
    return false;
  }
}

}  // namespace tindrel::runtime::services
