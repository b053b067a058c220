// What a window's close makes of the page library's answer to the close guard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tindrel/runtime/app.hpp"

namespace tindrel::shell {

struct LibraryCloseVerdict {
  bool close = true;
  // One line each for standard error: the projects a close by a stop signal leaves unsaved.
  std::vector<std::string> unsaved_lines;
};

// Reads `answer`, the JSON text {"close": bool, "unsaved": [name, ...], "reason": text}.
// Only an answer whose "close" is false holds a close: a user's close stays open,
// as the page has told the user why; a stop signal's close goes on and names each
// unsaved project. Anything else (no answer, no JSON, no "close") closes.
LibraryCloseVerdict read_library_close_answer(std::string_view answer, runtime::CloseCause cause);

// The close decision the program hands in: reads the answer and writes the
// unsaved projects' lines to standard error.
bool library_close_decision(std::string_view answer, runtime::CloseCause cause);

}  // namespace tindrel::shell
