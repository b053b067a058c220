// What a close makes of the library's answer: a user's close is held only by an
// answer that says so, a stop signal's close goes on and names what was not saved.
#include <gtest/gtest.h>

#include "../library_close.hpp"

namespace tindrel::shell {
namespace {

using runtime::CloseCause;

// One case: the answer text, the close cause, and the expected verdict together with its
// standard-error lines.
struct Row {
  const char* what;
  const char* answer;
  CloseCause cause;
  bool close;
  std::vector<std::string> lines;
};

TEST(LibraryClose, TheAnswerDecidesTheCloseAndNamesTheUnsavedProjectsUnderASignal) {
  // The same refusal is read under both causes: a user's close stays open with no lines, while a
  // stop signal closes and gives one line per name, in list order.
  const char* refused = R"({"close":false,"unsaved":["Quay","Moor"],"reason":"the project library is in use"})";
  // Newlines in names and reasons become spaces, and non-text entries such as 7 are skipped. A
  // "close" of 0 is not false, so it closes.
  const Row rows[] = {
      {"a finished library closes", R"({"close":true})", CloseCause::user, true, {}},
      {"a failed change keeps the user's window", refused, CloseCause::user, false, {}},
      {"a signal closes and names each project",
       refused,
       CloseCause::stop_signal,
       true,
       {"Tindrel Studio: the project \"Quay\" was not saved: the project library is in use",
        "Tindrel Studio: the project \"Moor\" was not saved: the project library is in use"}},
      {"names and reasons stay on one line each",
       R"({"close":false,"unsaved":["Two\nlines",7],"reason":"broke\noff"})",
       CloseCause::stop_signal,
       true,
       {"Tindrel Studio: the project \"Two lines\" was not saved: broke off"}},
      {"a reason that is not text", R"({"close":false,"unsaved":["Fen"]})", CloseCause::stop_signal, true,
       {"Tindrel Studio: the project \"Fen\" was not saved: no reason was given"}},
      {"no answer closes", "", CloseCause::user, true, {}},
      {"an answer that is not JSON closes", "{close: false", CloseCause::user, true, {}},
      {"an answer without \"close\" closes", R"({"unsaved":["Fen"]})", CloseCause::user, true, {}},
      {"\"close\" that is not false closes", R"({"close":0})", CloseCause::user, true, {}},
      {"a list instead of an object closes", R"([false])", CloseCause::user, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Only the verdict is read here, so nothing is written to standard error.
    const LibraryCloseVerdict verdict = read_library_close_answer(row.answer, row.cause);
    EXPECT_EQ(verdict.close, row.close);
    EXPECT_EQ(verdict.unsaved_lines, row.lines);
  }
}

}  // namespace
}  // namespace tindrel::shell
