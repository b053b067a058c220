#include "services/json_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2  // the reader's whitespace skip, sixteen bytes at a time
#endif
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include "services/bounded_json.hpp"

namespace tindrel::runtime::services {

namespace {

// Takes every value and counts the nesting, stopping the parse past the bound.
struct NestingCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NestingCounter> {
  explicit NestingCounter(std::size_t levels_above) : depth(levels_above) {}
  std::size_t depth;
  bool too_deep = false;

  bool Default() { return true; }
  bool StartObject() { return enter(); }
  bool StartArray() { return enter(); }
  bool EndObject(rapidjson::SizeType) { return leave(); }
  bool EndArray(rapidjson::SizeType) { return leave(); }

  bool enter() {
    too_deep = ++depth > json_depth_limit;
    return !too_deep;
  }
  bool leave() {
    --depth;
    return true;
  }
};

bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The end of a run of whitespace from `at`. The store file's indentation comes
// in long runs of spaces, skipped sixteen bytes at a time where the processor can.
const char* after_space(const char* at, const char* end) noexcept {
#if defined(RAPIDJSON_SSE2)
  return rapidjson::SkipWhitespace_SIMD(at, end);
#else
  while (at < end && is_space(*at)) ++at;
  return at;
#endif
}

// A text for the streaming parser, read up to its end rather than to a NUL.
struct TextStream {
  using Ch = char;
  const char* at;
  const char* begin;
  const char* end;

  Ch Peek() const { return at == end ? '\0' : *at; }
  Ch Take() { return at == end ? '\0' : *at++; }
  std::size_t Tell() const { return static_cast<std::size_t>(at - begin); }
  // Never written to.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }
};

// Found by the parser for this stream in place of its own, one byte at a time.
[[maybe_unused]] void SkipWhitespace(TextStream& stream) { stream.at = after_space(stream.at, stream.end); }

// The end of the text token that starts at `at` (its opening quote).
std::size_t string_end(std::string_view text, std::size_t at) noexcept {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The end of the value that starts at `at`, by its quotes and brackets alone;
// nothing when the text ends first. Valid JSON ends where a parser ends it.
const char* value_end(const char* at, const char* end) noexcept {
  std::size_t depth = 0;
  do {
    if (at >= end) return nullptr;
    const char c = *at;
    if (c == '"') {
      for (++at; at < end && *at != '"'; at += *at == '\\' ? 2 : 1) {
      }
      if (at >= end) return nullptr;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return nullptr;
      --depth;
    } else if (depth == 0) {
      while (at < end && !is_space(*at) && *at != ',' && *at != ']' && *at != '}') ++at;
      return at;
    }
    ++at;
  } while (depth > 0);
  return at;
}

// Walks the list or record in `text` that opens with `open` and closes with
// `close`, by its own brackets and commas: `item` reads each element or member
// from where it starts and answers where it ends, or nothing when it is none.
// False when `text` is no such value as far as that shows.
template <typename ReadItem>
bool walk_items(std::string_view text, char open, char close, ReadItem item) {
  const char* const end = text.data() + text.size();
  const char* at = after_space(text.data(), end);
  if (at == end || *at != open) return false;
  at = after_space(at + 1, end);
  if (at < end && *at == close) return after_space(at + 1, end) == end;
  for (;;) {
    const char* const stop = item(after_space(at, end), end);
    if (stop == nullptr) return false;
    at = after_space(stop, end);
    if (at == end || (*at != ',' && *at != close)) return false;
    if (*at++ == close) return after_space(at, end) == end;
  }
}

// The value that starts at `at`, or nothing when there is none.
const char* one_value(const char* at, const char* end) noexcept {
  const char* const stop = value_end(at, end);
  return stop == at ? nullptr : stop;
}

// The elements of the list in `text`, found as value_end finds values; nothing
// when `text` is no list as far as that shows.
std::optional<std::vector<std::string_view>> list_spans(std::string_view text) {
  std::vector<std::string_view> elements;
  const bool list = walk_items(text, '[', ']', [&elements](const char* at, const char* end) {
    const char* const stop = one_value(at, end);
    if (stop != nullptr) elements.emplace_back(at, static_cast<std::size_t>(stop - at));
    return stop;
  });
  return list ? std::optional(std::move(elements)) : std::nullopt;
}

// The length of the record at `at` when it is short and holds no list or
// record (a cell's colour); 0 otherwise.
std::size_t flat_record_length(const char* at, const char* end) noexcept {
  constexpr std::size_t longest = 160;
  const char* const stop = std::min(end, at + longest);
  for (const char* c = at + 1; c < stop; ++c) {
    if (*c == '}') return static_cast<std::size_t>(c + 1 - at);
    if (*c == '{' || *c == '[') return 0;
    if (*c == '"') {
      for (++c; c < stop && *c != '"'; c += *c == '\\' ? 2 : 1) {
      }
    }
  }
  return 0;
}

// Looked up by a text where it stands, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A text token with an escape in canonical form, with the text it stands for.
// A token that cannot be decoded into UTF-8 (a lone surrogate escape, which is
// valid JSON) stays as it was written.
struct Decoded {
  std::string canonical;
  std::string text;
};

Decoded decoded_token(std::string_view token) {
  const nlohmann::json value = nlohmann::json::parse(token, nullptr, false);
  if (!value.is_string()) return {std::string(token), std::string(token)};
  const std::string& text = value.get_ref<const std::string&>();
  return {json_string(text), text};
}

// Writes checked JSON out in canonical form. Records are written member by
// member as they come and sorted afterwards only when they were not in order,
// so a value already canonical (the store file, read back) is one pass.
class Canonicalizer {
 public:
  Canonicalizer(std::string_view in, std::size_t from, std::string& out) : in_(in), pos_(from), out_(out) {}

  void value() {
    skip_space();
    if (pos_ >= in_.size()) return;
    switch (in_[pos_]) {
      case '{': return flat_record_length(in_.data() + pos_, in_.data() + in_.size()) > 2 ? flat_record() : record();
      case '[': return list();
      case '"': {
        std::string decoded;
        text_token(decoded);
        return;
      }
      default: return scalar();
    }
  }

  // Where the value written last ended in the input.
  std::size_t position() const noexcept { return pos_; }

 private:
  struct Member {
    std::string_view written;  // the key as written in the input, when it has no escape
    std::string decoded;       // the key, when it has escapes
    std::size_t start;         // in out_, from the key's opening quote
    std::size_t end;           // in out_, after the value
    std::string_view key() const noexcept { return decoded.empty() ? written : std::string_view(decoded); }
  };

  void skip_space() { pos_ = static_cast<std::size_t>(after_space(in_.data() + pos_, in_.data() + in_.size()) - in_.data()); }

  // A library holds the same few colours in thousands of cells: each short
  // flat record is made canonical once and copied after.
  void flat_record() {
    constexpr std::size_t most_kept = 4096;
    const std::size_t length = flat_record_length(in_.data() + pos_, in_.data() + in_.size());
    const std::string_view written = in_.substr(pos_, length);
    if (const auto found = flat_records_.find(written); found != flat_records_.end()) {
      out_ += found->second;
      pos_ += length;
      return;
    }
    const std::size_t start = out_.size();
    record();
    if (flat_records_.size() >= most_kept) flat_records_.clear();
    flat_records_.emplace(std::string(written), out_.substr(start));
  }

  // Writes the text token at the input's position; answers what it stands for,
  // in the input when it has no escape, else in `decoded`.
  std::string_view text_token(std::string& decoded) {
    const std::size_t end = string_end(in_, pos_);
    const std::string_view token = in_.substr(pos_, end - pos_);
    pos_ = end;
    if (token.find('\\') == std::string_view::npos) {
      out_.append(token);
      return token.substr(1, token.size() - 2);
    }
    Decoded escaped = decoded_token(token);
    out_ += escaped.canonical;
    decoded = std::move(escaped.text);
    return decoded;
  }

  void scalar() {
    const std::size_t start = pos_;
    while (pos_ < in_.size() && !is_space(in_[pos_]) && in_[pos_] != ',' && in_[pos_] != ']' && in_[pos_] != '}') {
      ++pos_;
    }
    out_.append(in_.substr(start, pos_ - start));
  }

  // Reads ',' and answers true, or the closing `close` and answers false.
  bool more(char close) {
    skip_space();
    const bool comma = pos_ < in_.size() && in_[pos_] == ',';
    if (comma || (pos_ < in_.size() && in_[pos_] == close)) ++pos_;
    return comma;
  }

  bool empty(char close) {
    ++pos_;
    skip_space();
    if (pos_ < in_.size() && in_[pos_] == close) {
      ++pos_;
      return true;
    }
    return false;
  }

  void list() {
    out_ += '[';
    if (!empty(']')) {
      do {
        value();
        out_ += ',';
      } while (more(']'));
      out_.pop_back();
    }
    out_ += ']';
  }

  void record() {
    const std::size_t open = out_.size();
    out_ += '{';
    if (!empty('}')) {
      // One list of members for each level, kept for the next record there.
      if (depth_ == members_.size()) members_.emplace_back();
      std::vector<Member>& members = members_[depth_++];
      members.clear();
      bool in_order = true;
      do {
        skip_space();
        Member& member = members.emplace_back();
        member.start = out_.size();
        member.written = text_token(member.decoded);
        skip_space();
        ++pos_;  // ':'
        out_ += ':';
        value();
        member.end = out_.size();
        in_order = in_order && (members.size() == 1 || members[members.size() - 2].key() < member.key());
        out_ += ',';
      } while (more('}'));
      out_.pop_back();
      if (!in_order) sort_members(open + 1, members);
      --depth_;
    }
    out_ += '}';
  }

  // Puts the members written from `from` on into key order, the last of equal keys kept.
  void sort_members(std::size_t from, const std::vector<Member>& members) {
    const auto before = [&members](std::size_t a, std::size_t b) { return members[a].key() < members[b].key(); };
    order_.resize(members.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // Most records are a handful of members (a cell's colour): sorted in place, stably, without a buffer.
    if (order_.size() <= 16) {
      for (std::size_t i = 1; i < order_.size(); ++i) {
        for (std::size_t j = i; j > 0 && before(order_[j], order_[j - 1]); --j) std::swap(order_[j], order_[j - 1]);
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), before);
    }
    sorted_.clear();
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const Member& member = members[order_[i]];
      if (i + 1 < order_.size() && members[order_[i + 1]].key() == member.key()) continue;
      if (!sorted_.empty()) sorted_ += ',';
      sorted_.append(out_, member.start, member.end - member.start);
    }
    out_.replace(from, std::string::npos, sorted_);
  }

  std::string_view in_;
  std::size_t pos_;
  std::string& out_;
  std::deque<std::vector<Member>> members_;  // a deque: a deeper level added keeps the outer ones in place
  std::size_t depth_ = 0;
  std::vector<std::size_t> order_;
  std::string sorted_;
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> flat_records_;
};

// Collects indented text in a buffer of its own and hands it on in large pieces.
class PieceWriter {
 public:
  explicit PieceWriter(TextSink& sink) : sink_(sink), buffer_(piece_size + small_size + indent_room, ' ') {}

  // Room for what comes next, short of a long token: false once the sink refused a piece.
  bool room() { return at_ < piece_size || flush(); }
  void put(char c) { buffer_[at_++] = c; }
  void put(const char* text, std::size_t size) {
    if (size > small_size) {
      if (flush()) ok_ = sink_.take({text, size});
      return;
    }
    std::memcpy(buffer_.data() + at_, text, size);
    at_ += size;
  }
  void new_line(int level) {
    buffer_[at_++] = '\n';
    const auto width = static_cast<std::size_t>(std::clamp(level, 0, max_level)) * 2;
    std::memset(buffer_.data() + at_, ' ', width);
    at_ += width;
  }
  bool flush() {
    if (ok_ && at_ > 0) ok_ = sink_.take({buffer_.data(), at_});
    at_ = 0;
    return ok_;
  }

 private:
  static constexpr std::size_t piece_size = 1 << 20;
  static constexpr std::size_t small_size = 4096;
  static constexpr int max_level = static_cast<int>(json_depth_limit) + 2;
  static constexpr std::size_t indent_room = 2 * (max_level + 1) + 2;
  TextSink& sink_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

config::Result<std::monostate> check_json(std::string_view text, std::size_t levels_above) {
  // The parser takes a NUL byte for the end of the text and would accept
  // whatever follows it; a raw NUL is never valid JSON (in a text it is \u0000).
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return config::fail(config::Error{"not JSON"});
  // Recursive descent, which the nesting bound stops 257 levels down.
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  TextStream stream{text.data(), text.data(), text.data() + text.size()};
  NestingCounter counter(levels_above);
  rapidjson::Reader reader;
  if (reader.Parse<flags>(stream, counter).IsError()) {
    if (counter.too_deep) {
      return config::fail(config::Error{"nested deeper than " + std::to_string(json_depth_limit) + " levels"});
    }
    return config::fail(config::Error{"not JSON"});
  }
  return std::monostate{};
}

std::string canonical_json(std::string_view checked) {
  std::string out;
  out.reserve(checked.size());
  Canonicalizer(checked, 0, out).value();
  return out;
}

config::Result<std::string> canonical_value(std::string_view raw, std::string_view known, std::size_t levels_above) {
  const auto elements = list_spans(raw);
  const auto known_elements = elements ? list_spans(known) : std::nullopt;
  if (!known_elements || std::memchr(raw.data(), '\0', raw.size()) != nullptr) {
    if (auto checked = check_json(raw, levels_above); !checked) return config::fail(checked.error());
    return canonical_json(raw);
  }
  const std::unordered_set<std::string_view> canonical_before(known_elements->begin(), known_elements->end());
  std::string out;
  out.reserve(raw.size());
  out += '[';
  for (const std::string_view element : *elements) {
    if (out.size() > 1) out += ',';
    if (canonical_before.contains(element)) {
      out.append(element);
      continue;
    }
    if (auto checked = check_json(element, levels_above + 1); !checked) return config::fail(checked.error());
    Canonicalizer(element, 0, out).value();
  }
  out += ']';
  return out;
}

std::optional<std::vector<std::pair<std::string, std::string_view>>> record_spans(std::string_view text) {
  std::vector<std::pair<std::string, std::string_view>> members;
  const bool record = walk_items(text, '{', '}', [&members](const char* at, const char* end) -> const char* {
    const char* const key_end = at < end && *at == '"' ? value_end(at, end) : nullptr;
    if (key_end == nullptr) return nullptr;
    const nlohmann::json key = nlohmann::json::parse(std::string_view(at, static_cast<std::size_t>(key_end - at)), nullptr, false);
    at = after_space(key_end, end);
    if (!key.is_string() || at == end || *at != ':') return nullptr;
    at = after_space(at + 1, end);
    const char* const stop = one_value(at, end);
    if (stop != nullptr) members.emplace_back(key.get<std::string>(), std::string_view(at, static_cast<std::size_t>(stop - at)));
    return stop;
  });
  return record ? std::optional(std::move(members)) : std::nullopt;
}

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

config::Result<std::vector<std::pair<std::string, std::string>>> record_members(std::string_view checked) {
  std::size_t pos = checked.find_first_not_of(" \n\r\t");
  if (pos == std::string_view::npos || checked[pos] != '{') return config::fail(config::Error{"not a JSON object"});
  // Each member's value on its own, so that only one large value is held twice at a time.
  std::vector<std::pair<std::string, std::string>> members;
  for (++pos;;) {
    pos = checked.find_first_not_of(" \n\r\t,", pos);
    if (pos == std::string_view::npos || checked[pos] == '}') break;
    const std::size_t key_end = string_end(checked, pos);
    const std::string_view token = checked.substr(pos, key_end - pos);
    std::string key = token.find('\\') == std::string_view::npos ? std::string(token.substr(1, token.size() - 2))
                                                                  : decoded_token(token).text;
    std::string value;
    Canonicalizer canonical(checked, checked.find(':', key_end) + 1, value);
    canonical.value();
    members.emplace_back(std::move(key), std::move(value));
    pos = canonical.position();
  }
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of equal keys the last one written counts, as when a record is read.
  const auto last_of_each = std::unique(members.rbegin(), members.rend(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; });
  members.erase(members.begin(), last_of_each.base());
  return members;
}

namespace {

// Indents canonical JSON. A library holds the same few colours in thousands of
// cells: each short flat record is indented once per depth and copied after.
class Indenter {
 public:
  explicit Indenter(TextSink& out) : writer_(out) {}

  // `reuse`: whether short flat records come from what was indented before.
  bool write(std::string_view canonical, int level, bool reuse = true) {
    const char* at = canonical.data();
    const char* const end = at + canonical.size();
    while (at < end) {
      if (!writer_.room()) return false;
      const char c = *at;
      if (c == '{' && reuse) {
        if (const std::size_t length = flat_record_length(at, end); length > 2) {
          const std::string& indented = flat_record({at, length}, level);
          writer_.put(indented.data(), indented.size());
          at += length;
          continue;
        }
      }
      at = token(at, end, level);
    }
    return writer_.flush();
  }

 private:
  // Writes the token at `at`; answers where the next one starts.
  const char* token(const char* at, const char* end, int& level) {
    const char c = *at;
    switch (c) {
      case '{':
      case '[':
        writer_.put(c);
        if (at + 1 < end && at[1] == (c == '{' ? '}' : ']')) {
          writer_.put(at[1]);
          return at + 2;
        }
        writer_.new_line(++level);
        return at + 1;
      case '}':
      case ']':
        writer_.new_line(--level);
        writer_.put(c);
        return at + 1;
      case ',':
        writer_.put(',');
        writer_.new_line(level);
        return at + 1;
      case ':':
        writer_.put(": ", 2);
        return at + 1;
      case '"': {
        const char* close = at + 1;
        while (close < end && *close != '"') close += *close == '\\' ? 2 : 1;
        close = std::min(close + 1, end);
        writer_.put(at, static_cast<std::size_t>(close - at));
        return close;
      }
      default: {
        const char* stop = at;
        while (stop < end && *stop != ',' && *stop != ']' && *stop != '}') ++stop;
        writer_.put(at, static_cast<std::size_t>(stop - at));
        return stop;
      }
    }
  }

  const std::string& flat_record(std::string_view record, int level) {
    constexpr std::size_t most_kept = 4096;
    if (static_cast<std::size_t>(level) >= indented_.size()) indented_.resize(static_cast<std::size_t>(level) + 1);
    auto& at_level = indented_[static_cast<std::size_t>(level)];
    if (const auto found = at_level.find(record); found != at_level.end()) return found->second;
    StringSink sink;
    Indenter(sink).write(record, level, false);
    if (at_level.size() >= most_kept) at_level.clear();
    return at_level.emplace(std::string(record), std::move(sink.text)).first->second;
  }

  PieceWriter writer_;
  // By depth: each short flat record's indented text.
  std::vector<std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>> indented_;
};

}  // namespace

bool write_indented(std::string_view canonical, int level, TextSink& out) {
  return Indenter(out).write(canonical, level);
}

}  // namespace tindrel::runtime::services
