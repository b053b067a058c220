#include "services/json_text.hpp"

#include <algorithm>
#include <cstring>
#include <deque>

#include <nlohmann/json.hpp>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "services/bounded_json.hpp"

namespace tindrel::runtime::services {

namespace {

// Takes every value and counts the nesting, stopping the parse past the bound.
struct NestingCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NestingCounter> {
  std::size_t depth = 0;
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
      case '{': return record();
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

  void skip_space() {
    while (pos_ < in_.size() && is_space(in_[pos_])) ++pos_;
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
  void sort_members(std::size_t from, std::vector<Member>& members) {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key() < b.key(); });
    sorted_.clear();
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key() == members[i].key()) continue;
      if (!sorted_.empty()) sorted_ += ',';
      sorted_.append(out_, members[i].start, members[i].end - members[i].start);
    }
    out_.replace(from, std::string::npos, sorted_);
  }

  std::string_view in_;
  std::size_t pos_;
  std::string& out_;
  std::deque<std::vector<Member>> members_;  // a deque: a deeper level added keeps the outer ones in place
  std::size_t depth_ = 0;
  std::string sorted_;
};

// Collects indented text and hands it on in large pieces.
class PieceWriter {
 public:
  explicit PieceWriter(TextSink& sink) : sink_(sink) { buffer_.reserve(piece_size + 4096); }

  void put(char c) { buffer_ += c; }
  void put(std::string_view text) {
    if (text.size() > piece_size) {
      flush();
      ok_ = ok_ && sink_.take(text);
      return;
    }
    buffer_.append(text);
  }
  void new_line(int level) {
    buffer_ += '\n';
    buffer_.append(static_cast<std::size_t>(level) * 2, ' ');
    if (buffer_.size() >= piece_size) flush();
  }
  bool flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.take(buffer_);
    buffer_.clear();
    return ok_;
  }
  bool ok() const noexcept { return ok_; }

 private:
  static constexpr std::size_t piece_size = 1 << 20;
  TextSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace

config::Result<std::monostate> check_json(std::string_view text) {
  // The parser takes a NUL byte for the end of the text and would accept
  // whatever follows it; a raw NUL is never valid JSON (in a text it is \u0000).
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return config::fail(config::Error{"not JSON"});
  constexpr unsigned flags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::MemoryStream stream(text.data(), text.size());
  NestingCounter counter;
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

bool write_indented(std::string_view canonical, int level, TextSink& out) {
  PieceWriter writer(out);
  std::size_t i = 0;
  while (i < canonical.size() && writer.ok()) {
    const char c = canonical[i];
    switch (c) {
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        writer.put(c);
        if (i + 1 < canonical.size() && canonical[i + 1] == close) {
          writer.put(close);
          i += 2;
          continue;
        }
        writer.new_line(++level);
        break;
      }
      case '}':
      case ']':
        writer.new_line(--level);
        writer.put(c);
        break;
      case ',':
        writer.put(',');
        writer.new_line(level);
        break;
      case ':':
        writer.put(": ");
        break;
      case '"': {
        const std::size_t end = string_end(canonical, i);
        writer.put(canonical.substr(i, end - i));
        i = end;
        continue;
      }
      default: {
        std::size_t end = i;
        while (end < canonical.size() && canonical[end] != ',' && canonical[end] != ']' && canonical[end] != '}') ++end;
        writer.put(canonical.substr(i, end - i));
        i = end;
        continue;
      }
    }
    ++i;
  }
  return writer.flush();
}

}  // namespace tindrel::runtime::services
