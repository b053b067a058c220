// JSON kept as text rather than as a tree: checked once by a streaming parser,
// put into one compact form, and written out indented, piece by piece. A
// project library may be hundreds of megabytes; a tree of it takes more than
// ten times that, and the page only ever needs the text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime::services {

// Compact JSON text in its canonical form: no whitespace, the members of every
// record sorted by key with no key twice (the last one written wins), texts
// escaped only where JSON needs it, numbers as they were written. Shared and
// never changed, so that it is kept, answered and written without copies.
using JsonText = std::shared_ptr<const std::string>;

// Checks that `text` is one JSON value in valid UTF-8, with no raw NUL byte,
// nested no deeper than json_depth_limit when it stands `levels_above` levels
// down. Fails with the reason: "not JSON" or "nested deeper than 256 levels".
config::Result<std::monostate> check_json(std::string_view text, std::size_t levels_above = 0);

// The canonical form of `text`, which check_json has accepted.
std::string canonical_json(std::string_view checked);

// The canonical form of `raw`, not checked yet, standing `levels_above` levels
// down. When both `raw` and `known` (a canonical value) are lists, the elements
// of `raw` that are byte for byte elements of `known` are taken as they are, and
// only the others are checked: a library sent again after one project changed
// costs little more than a copy. Fails as check_json does.
config::Result<std::string> canonical_value(std::string_view raw, std::string_view known, std::size_t levels_above);

// The members of the record in `text`, not checked: each key with the text of
// its value as written, found by the record's own commas and brackets alone.
// Nothing when `text` is no record as far as that shows. The keys' texts are
// decoded; the values are for the caller to check.
std::optional<std::vector<std::pair<std::string, std::string_view>>> record_spans(std::string_view text);

// A JSON text for one text value, escaped as the canonical form escapes it.
std::string json_string(std::string_view text);

// The members of the record in `checked` (which check_json has accepted), each
// key with its value in canonical form, sorted by key as a record's members
// are. Fails with "not a JSON object" when the value is not a record.
config::Result<std::vector<std::pair<std::string, std::string>>> record_members(std::string_view checked);

// Where indented text goes, a piece at a time.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // False when the piece could not be taken (a full disk); writing stops there.
  virtual bool take(std::string_view piece) = 0;
};

// Collects the pieces into one text.
class StringSink final : public TextSink {
 public:
  bool take(std::string_view piece) override {
    text.append(piece);
    return true;
  }
  std::string text;
};

// Writes canonical JSON indented by two spaces a level, the way the store file
// has always been written, as if it stood `level` levels deep. Stops at the
// first piece the sink refuses and answers false.
bool write_indented(std::string_view canonical, int level, TextSink& out);

}  // namespace tindrel::runtime::services
