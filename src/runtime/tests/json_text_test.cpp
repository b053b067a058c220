// JSON kept as text: what the check refuses, the one compact form, and the
// indented store file, each held against the JSON library that wrote the store
// file before, which must read and write the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/json_text.hpp"
#include "services/store_file.hpp"

namespace tindrel::runtime::services {
namespace {

using json = nlohmann::json;
using namespace std::string_literals;

std::string indented(std::string_view canonical, int level = 0) {
  StringSink collected;
  EXPECT_TRUE(write_indented(canonical, level, collected));
  return collected.text;
}

TEST(JsonText, TheCheckRefusesWhatIsNotOneJsonValue) {
  struct Case {
    std::string text;
    std::optional<std::string> refused;  // the reason, or nothing when it is JSON
  };
  const std::string deepest_allowed = std::string(256, '[') + std::string(256, ']');
  const std::vector<Case> cases{
      {R"({"a": 1})", std::nullopt},
      {R"( [1, -2.5e-3, "x\u0000y", true, null] )", std::nullopt},
      {deepest_allowed, std::nullopt},
      {"[" + deepest_allowed + "]", "nested deeper than 256 levels"},
      {"{\"a\": 1}\0garbage"s, "not JSON"},
      {"{\"a\": \"x\0y\"}"s, "not JSON"},
      {R"({"a": 1} {"b": 2})", "not JSON"},
      {R"({"a": )", "not JSON"},
      {R"({"a": 01})", "not JSON"},
      {R"({'a': 1})", "not JSON"},
      {"[\"\xff\xfe\"]", "not JSON"},  // not UTF-8
      {"[\"tab\there\"]", "not JSON"},  // a raw control character in a text
      {"", "not JSON"},
  };
  for (const Case& c : cases) {
    const auto checked = check_json(c.text);
    if (c.refused) {
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(checked.error().message, *c.refused) << c.text;
    } else {
      EXPECT_TRUE(checked) << c.text;
    }
  }
}

TEST(JsonText, TheCompactFormIsTheOneTheStoreHasAlwaysAnswered) {
  const std::vector<std::string> texts{
      R"( { "name" : "Fox", "id": "k3", "gridW" : 2 } )",
      R"({"r":255,"g":128,"b":0,"a":0.5})",
      R"({"b": 1, "a": 2, "b": 3})",  // the last of a key twice counts
      R"({"z": {"y": [], "x": {}}, "a": [ {"d": null, "c": true} ]})",
      R"(["\u0041\/\u00e9", "quote \" back \\ new\nline \u0001 \u007f", "ü€😀"])",
      R"({"\u0062": 1, "a": 2})",  // an escaped key sorts by what it stands for
      R"([1, -0.25, 12345678901234567, 0.35])",
      R"("just text")",
  };
  for (const std::string& text : texts) {
    ASSERT_TRUE(check_json(text)) << text;
    EXPECT_EQ(canonical_json(text), json::parse(text).dump()) << text;
  }
  // Numbers stay as the page wrote them, and a lone surrogate, which no UTF-8
  // text can hold, stays as it was escaped.
  EXPECT_EQ(canonical_json(R"([1E3, 0.10, 1.5e-7, "\udc00"])"), R"([1E3,0.10,1.5e-7,"\udc00"])");
}

// A library as the page sends it, with every kind of value a project holds.
json sample_library(unsigned seed, int projects, int side) {
  std::mt19937 random(seed);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  json library = json::array();
  for (int p = 0; p < projects; ++p) {
    json pixels = json::array();
    for (int y = 0; y < side; ++y) {
      json row = json::array();
      for (int x = 0; x < side; ++x) {
        if (below(4) == 0) {
          row.push_back(nullptr);
        } else {
          row.push_back({{"r", below(256)}, {"g", below(256)}, {"b", below(256)}, {"a", below(101) / 100.0}});
        }
      }
      pixels.push_back(std::move(row));
    }
    json stroke{{"id", "s" + std::to_string(p)},
                {"points", json::array({{{"x", 1}, {"y", 2}}, {{"x", 3.5}, {"y", 4}}})},
                {"color", {{"r", 1}, {"g", 2}, {"b", 3}, {"a", 1}}},
                {"width", 2}};
    library.push_back({{"id", "id" + std::to_string(p)},
                       {"name", p == 0 ? "" : "Fox \"" + std::to_string(p) + "\"\n\t😀 ü"},
                       {"updated", 1767225600000 + p},
                       {"gridW", side},
                       {"gridH", side},
                       {"pixels", std::move(pixels)},
                       {"overlayPaths", p % 2 == 0 ? json::array() : json::array({stroke})}});
  }
  return library;
}

TEST(JsonText, TheStoreFileIsWrittenByteForByteAsBefore) {
  const json library = sample_library(7, 6, 9);
  const json store{{"tindrel:projects", library}, {"theme", "dark"}, {"empty", json::object()}, {"a", json::array()}};
  // As the page's JSON text of the list comes: members in the page's own order.
  const std::string sent = json::parse(library.dump()).dump();
  ASSERT_TRUE(check_json(sent));

  StoreData data;
  data.set("tindrel:projects", std::make_shared<const std::string>(canonical_json(sent)));
  data.set("theme", std::make_shared<const std::string>(R"("dark")"));
  data.set("empty", std::make_shared<const std::string>("{}"));
  data.set("a", std::make_shared<const std::string>("[]"));
  const std::string file = data.text();
  EXPECT_EQ(file, store.dump(2));
  EXPECT_EQ(StoreData().text(), json::object().dump(2));
  // One level deep, as each key's value stands in the file.
  EXPECT_EQ(indented(R"({"k":[1,{"a":null}]})", 1),
            "{\n    \"k\": [\n      1,\n      {\n        \"a\": null\n      }\n    ]\n  }");

  // Read back, every key holds what was set, and written again it is the same file.
  const auto read = StoreData::parse(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read->find("tindrel:projects"), library.dump());
  EXPECT_EQ(read->text(), file);
}

TEST(JsonText, AStoreFileIsReadAsItsKeysOrRefusedWithTheReason) {
  const auto members = record_members("{\n  \"b\": [1, 2],\n  \"a\": {\"y\": 1, \"x\": 2},\n  \"b\": \"last\"\n}");
  ASSERT_TRUE(members);
  const std::vector<std::pair<std::string, std::string>> expected{{"a", R"({"x":2,"y":1})"}, {"b", R"("last")"}};
  EXPECT_EQ(*members, expected);
  ASSERT_TRUE(record_members("{}"));
  EXPECT_TRUE(record_members(" { } ")->empty());

  for (const std::string& text : {"[1]"s, "\"text\""s, "3"s}) {
    const auto refused = StoreData::parse(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message, "not a JSON object");
  }
  EXPECT_EQ(StoreData::parse("{\"k\": ").error().message, "not JSON");
}

// A library sent again: the projects it held before are taken as they are, the
// rest checked and made canonical, and the whole is what a full reading makes.
TEST(JsonText, AListSentAgainIsCheckedOnlyWhereItChanged) {
  const std::string held = canonical_json(sample_library(3, 4, 5).dump());
  json changed = json::parse(held);
  changed.erase(1);                                             // a project deleted
  changed.push_back(json::parse(R"({"name":"New","id":"n1"})"));  // one saved, in the page's order
  const std::string sent = changed.dump();
  const auto made = canonical_value(sent, held, 1);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, canonical_json(sent));

  struct Case {
    std::string sent;
    std::string refused;
  };
  const std::string first = json::parse(held)[0].dump();
  const std::vector<Case> cases{
      {"[" + first + R"(,{"name": })" + "]", "not JSON"},       // a new element that is no JSON
      {"[" + first + " " + first + "]", "not JSON"},            // no comma between known ones
      {"[" + first + "," + first + "] x", "not JSON"},          // something after the list
      {"[" + first + ",\"\xff\"]", "not JSON"},                 // not UTF-8
      {"[" + first + "," + std::string(300, '[') + std::string(300, ']') + "]", "nested deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    const auto refused = canonical_value(c.sent, held, 1);
    ASSERT_FALSE(refused) << c.sent.substr(0, 80);
    EXPECT_EQ(refused.error().message, c.refused);
  }
  // What is not a list is checked whole.
  EXPECT_EQ(*canonical_value(R"({"b": 1, "a": [ ]})", held, 1), R"({"a":[],"b":1})");
  EXPECT_FALSE(canonical_value("[1,", "[1]", 1));
}

TEST(JsonText, ARecordIsSplitIntoItsMembersBeforeAnyIsChecked) {
  const auto members = record_spans(R"( {"rid": 1, "key" : "tindrel:projects", "value": [ {"a": "]"} ], "k\u0041": null } )");
  ASSERT_TRUE(members);
  const std::vector<std::pair<std::string, std::string_view>> expected{
      {"rid", "1"}, {"key", R"("tindrel:projects")"}, {"value", R"([ {"a": "]"} ])"}, {"kA", "null"}};
  EXPECT_EQ(*members, expected);
  for (const std::string text : {R"({"a": 1 "b": 2})", R"({"a" 1})", R"({a: 1})", R"({"a": [1})", R"({"a": 1}])", "[1]"}) {
    EXPECT_FALSE(record_spans(text)) << text;
  }
}

}  // namespace
}  // namespace tindrel::runtime::services
