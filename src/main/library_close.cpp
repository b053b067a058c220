/*
 * Reads the page's JSON answer to a close request. Any answer that is not an object whose "close"
 * is exactly false yields the default verdict. A user-caused close with false just refuses. Other
 * causes build one stderr line per unsaved project name, which library_close_decision prints
 * before returning the verdict.
 */
#include "library_close.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "tindrel/config/app_context.hpp"

namespace tindrel::shell {

namespace {

// A text from the page on one line of its own: control characters become spaces.
std::string on_one_line(std::string text) {
  for (char& c : text) {
    // Only ASCII control bytes and DEL change; bytes ≥ 0x80 stay, so UTF-8 names survive.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

std::string text_or(const nlohmann::json& value, std::string_view fallback) {
  return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

}  // namespace

LibraryCloseVerdict read_library_close_answer(std::string_view answer, runtime::CloseCause cause) {
  // Parsing does not throw; invalid JSON is not an object and falls to the default verdict.
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  if (!parsed.is_object()) return {};
  const auto close = parsed.find("close");
  // Only boolean false counts; 0 or "false" leave the default.
  if (close == parsed.end() || *close != false) return {};
  if (cause == runtime::CloseCause::user) return {.close = false, .unsaved_lines = {}};

  LibraryCloseVerdict verdict;
  const std::string reason = on_one_line(text_or(parsed.value("reason", nlohmann::json()), "no reason was given"));
  const auto unsaved = parsed.find("unsaved");
  if (unsaved == parsed.end() || !unsaved->is_array()) return verdict;
  for (const nlohmann::json& name : *unsaved) {
    // Names that are not strings are skipped silently.
    if (!name.is_string()) continue;
    verdict.unsaved_lines.push_back(std::string(config::product_name) + ": the project \"" +
                                    on_one_line(name.get<std::string>()) + "\" was not saved: " + reason);
  }
  return verdict;
}

bool library_close_decision(std::string_view answer, runtime::CloseCause cause) {
  const LibraryCloseVerdict verdict = read_library_close_answer(answer, cause);
  for (const std::string& line : verdict.unsaved_lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return verdict.close;
}

}  // namespace tindrel::shell
