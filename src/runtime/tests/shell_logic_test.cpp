// The shell's decisions that need no window: navigation verdicts, the bridge's
// wire format, event names and the run's key.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <set>
#include <utility>

#include <gio/gunixinputstream.h>

#include "shell/event_hub.hpp"
#include "shell/ipc_protocol.hpp"
#include "shell/navigation.hpp"
#include "shell/secure_key.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "web_view_settings.hpp"

namespace tindrel::runtime {
namespace {

using nlohmann::json;

TEST(NavigationVerdicts, Table) {
  struct Row {
    const char* uri;
    bool gesture;
    NavigationVerdict verdict;
  };
  // The rows show that the app's scheme loads whatever the case of scheme and host, but only for
  // host localhost exactly; that the bridge's scheme is never loaded as a page; that blob
  // addresses load only when their origin is the app's; and that outside addresses go to the
  // opener only with a user gesture, and are refused without one.
  const Row rows[] = {
      {"tindrel://localhost/index.html", false, NavigationVerdict::load},
      {"TINDREL://LOCALHOST/assets/x.js", false, NavigationVerdict::load},
      {"tindrel://localhost", false, NavigationVerdict::load},
      {"tindrel://localhostevil/index.html", false, NavigationVerdict::refuse},
      {"tindrel://other/index.html", true, NavigationVerdict::refuse},
      {"tindrel-ipc://localhost/probe_echo", true, NavigationVerdict::refuse},
      {"about:blank", false, NavigationVerdict::load},
      {"about:srcdoc", false, NavigationVerdict::load},
      {"blob:tindrel://localhost/1234", false, NavigationVerdict::load},
      {"blob:https://example.com/1234", true, NavigationVerdict::refuse},
      {"https://example.com/docs", true, NavigationVerdict::hand_to_opener},
      {"http://example.com/", true, NavigationVerdict::hand_to_opener},
      {"https://example.com/docs", false, NavigationVerdict::refuse},
      {"mailto:someone@example.com", true, NavigationVerdict::hand_to_opener},
      {"tel:441234", true, NavigationVerdict::hand_to_opener},
      // The opener's own rule decides which outside addresses go to it.
      {"HTTPS://example.com/docs", true, NavigationVerdict::refuse},
      {"tel:1", true, NavigationVerdict::refuse},
      {"mailto:someone@example.com?attach=/etc/passwd", true, NavigationVerdict::refuse},
      {"https://example.com/docs\n", true, NavigationVerdict::refuse},
      {"file:///etc/passwd", true, NavigationVerdict::refuse},
      {"data:text/html,<b>x</b>", true, NavigationVerdict::refuse},
      {"javascript:alert(1)", true, NavigationVerdict::refuse},
      {"https:///nohost", true, NavigationVerdict::refuse},
      {"", true, NavigationVerdict::refuse},
  };
  for (const Row& row : rows) EXPECT_EQ(decide_navigation(row.uri, row.gesture), row.verdict) << row.uri;
}

TEST(IpcWire, CommandNamesComeOnlyFromTheBridgesAddress) {
  // The name is the single path segment under host localhost of the tindrel-ipc scheme,
  // percent-decoded: %5F becomes an underscore, yet an encoded slash still yields no name, as do
  // an empty or nested path, another host, the page scheme and a space.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"tindrel-ipc://localhost/store_get", "store_get"},
      {"tindrel-ipc://localhost/event%5Fsubscribe", "event_subscribe"},
      {"tindrel-ipc://localhost/", std::nullopt},
      {"tindrel-ipc://localhost/a/b", std::nullopt},
      {"tindrel-ipc://localhost/a%2Fb", std::nullopt},
      {"tindrel-ipc://elsewhere/store_get", std::nullopt},
      {"tindrel://localhost/store_get", std::nullopt},
      {"tindrel-ipc://localhost/store get", std::nullopt},
  };
  for (const auto& [uri, command] : rows) EXPECT_EQ(ipc::command_of(uri), command) << uri;
}

// Prefixes and longer strings both fail, and two empty keys do not match, so an empty key admits
// nothing.
TEST(IpcWire, KeyMustMatchWhollyAndNeverEmpty) {
  EXPECT_TRUE(ipc::key_matches("abcd", "abcd"));
  EXPECT_FALSE(ipc::key_matches("abce", "abcd"));
  EXPECT_FALSE(ipc::key_matches("abc", "abcd"));
  EXPECT_FALSE(ipc::key_matches("abcde", "abcd"));
  EXPECT_FALSE(ipc::key_matches("", ""));
}

// A JSON body becomes args, and the tindrel-ipc-key header is stripped from the headers handed on,
// so a command never sees the run's key.
TEST(IpcWire, RequestsCarryJsonOrRawBytesAndNeverTheKey) {
  ipc::IncomingMessage json_message{"tindrel-ipc://localhost/store_get", "POST",
                                    {{"content-type", "application/json"}, {"tindrel-ipc-key", "k"}},
                                    {'{', '"', 'r', 'i', 'd', '"', ':', '1', '}'}};
  auto read = ipc::read_request("store_get", json_message);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->raw);
  EXPECT_EQ(read->args, json({{"rid", 1}}));
  EXPECT_EQ(read->headers.count("tindrel-ipc-key"), 0u);

  // An empty body reads as an empty object, not as a failure.
  json_message.body.clear();
  read = ipc::read_request("store_get", json_message);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->args, json::object());

  json_message.body = {'{', 'x'};
  read = ipc::read_request("store_get", json_message);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "the arguments of the command store_get are not JSON");

  // Nested no deeper than the bound, or refused before anything walks it.
  const std::pair<std::size_t, const char*> depths[] = {
      {256, nullptr},
      {257, "the arguments of the command store_get are nested deeper than 256 levels"},
      {70000, "the arguments of the command store_get are nested deeper than 256 levels"},
  };
  for (const auto& [depth, refusal] : depths) {
    // The object is one level and each bracket pair another, so depth 256 builds one object around
    // 255 arrays, exactly the bound and accepted, while 257 is one over. The 70000-deep text gets
    // the same refusal as 257.
    const std::string text = "{\"v\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    json_message.body.assign(text.begin(), text.end());
    read = ipc::read_request("store_get", json_message);
    // An accepted read compares as an empty string, matching the nullptr refusal of the 256 row.
    EXPECT_EQ(read ? std::string() : read.error().message, refusal ? refusal : "") << depth;
  }

  // An octet-stream body is kept byte for byte, the 0, 255 and '{' unparsed, and other headers
  // pass as sent: the path header keeps its percent-encoding.
  const ipc::IncomingMessage raw_message{"tindrel-ipc://localhost/file_write_bytes", "POST",
                                         {{"content-type", "application/octet-stream"}, {"path", "%2Fa"}},
                                         {0, 255, '{'}};
  read = ipc::read_request("file_write_bytes", raw_message);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->raw);
  EXPECT_EQ(read->body, (std::vector<std::uint8_t>{0, 255, '{'}));
  EXPECT_EQ(read->headers.at("path"), "%2Fa");
}

TEST(IpcWire, AnswersTable) {
  // The byte 0xff is not valid UTF-8; the answer replaces it with U+FFFD, bytes EF BF BD, rather
  // than failing to serialize.
  const ipc::HttpAnswer json_answer = ipc::answer_of(Reply::of(json{{"a", "\xff"}}));
  EXPECT_EQ(json_answer.status, 200);
  EXPECT_EQ(json_answer.content_type, "application/json");
  EXPECT_EQ(std::string(json_answer.body.begin(), json_answer.body.end()), "{\"a\":\"\xEF\xBF\xBD\"}");

  // A reply with no value is sent as the JSON text null.
  const ipc::HttpAnswer none = ipc::answer_of(Reply::none());
  EXPECT_EQ(std::string(none.body.begin(), none.body.end()), "null");

  const ipc::HttpAnswer bytes = ipc::answer_of(Reply::of_bytes({1, 2}));
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, (std::vector<std::uint8_t>{1, 2}));

  // A failed reply is status 500 with the message as plain text, so the page receives the bare
  // string.
  const ipc::HttpAnswer failed = ipc::answer_of(Reply::fail("disk full"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(failed.content_type.starts_with("text/plain"));
  EXPECT_EQ(std::string(failed.body.begin(), failed.body.end()), "disk full");
}

// A body as the web view hands it over: whole, over its command's limit, or
// broken off. A store's value may be larger than any other command's body.
TEST(IpcWire, BodiesAreReadWholeOrFailWithAPlainText) {
  // A stream of size zero bytes; g_free releases the buffer when the stream is finalized.
  const auto memory = [](std::size_t size) {
    gpointer bytes = g_malloc0(size);
    return GObjectPtr<GInputStream>(g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free));
  };
  // Reading a folder fails part of the way, as a body that breaks off does.
  const auto broken = [] { return GObjectPtr<GInputStream>(g_unix_input_stream_new(::open("/", O_RDONLY), TRUE)); };
  struct Row {
    const char* command;
    GObjectPtr<GInputStream> stream;
    std::size_t size;
    std::string failure;
  };
  // A null stream reads as an empty body. Exactly body_limit bytes pass and one more is refused
  // for file_write_bytes and store_get alike, while store_set takes body_limit + 1, its limit
  // being 1024 MiB per the last check. The broken stream's failure ends with the system's error
  // text in parentheses.
  Row rows[] = {
      {"file_write_bytes", nullptr, 0, ""},
      {"file_write_bytes", memory(70000), 70000, ""},
      {"file_write_bytes", memory(ipc::body_limit), ipc::body_limit, ""},
      {"file_write_bytes", memory(ipc::body_limit + 1), 0,
       "the command file_write_bytes was refused: its body is larger than the limit of 64 MiB"},
      {"store_get", memory(ipc::body_limit + 1), 0,
       "the command store_get was refused: its body is larger than the limit of 64 MiB"},
      {"store_set", memory(ipc::body_limit + 1), ipc::body_limit + 1, ""},
      {"file_write_bytes", broken(), 0, "the command file_write_bytes failed: its body could not be read to its end "
               "(Error reading from file descriptor: Is a directory)"},
  };
  for (const Row& row : rows) {
    const auto body = ipc::read_body(row.stream.get(), row.command);
    EXPECT_EQ(body ? std::string() : body.error().message, row.failure) << row.command << " " << row.size;
    // A failed read counts as size 0, which is why the refused rows list 0.
    EXPECT_EQ(body ? body->size() : 0, row.size) << row.command;
  }
  EXPECT_EQ(ipc::rejection_text(ipc::Rejection::too_large, "store_set"),
            "the command store_set was refused: its body is larger than the limit of 1024 MiB");
}

// Test lines are written for the desktop suite only, which sets the variable to 1.
TEST(TestSignals, OnlyOneTurnsThemOn) {
  // Only the exact text 1 counts: unset, empty, 0, yes and 11 all leave the signals off.
  const std::pair<const char*, bool> rows[] = {{nullptr, false}, {"", false}, {"0", false},
                                               {"yes", false},   {"11", false}, {"1", true}};
  for (const auto& [value, on] : rows) {
    if (value) {
      g_setenv("TINDREL_TEST_SIGNALS", value, TRUE);
    } else {
      g_unsetenv("TINDREL_TEST_SIGNALS");
    }
    EXPECT_EQ(test_signals_requested(), on) << (value ? value : "unset");
  }
  // Unset afterwards so later tests in the same process do not run with the last row's value.
  g_unsetenv("TINDREL_TEST_SIGNALS");
}

TEST(EventNames, Table) {
  // Allowed are ASCII letters, digits, '-', '/', ':' and '_', one character being enough; a space,
  // dot, newline, UTF-8 accented letter, '*' and the empty name are refused.
  for (const char* good : {"menu:new", "a", "A-z_0/9:x", "menu:save_as"}) EXPECT_TRUE(is_valid_event_name(good)) << good;
  for (const char* bad : {"", " ", "menu new", "menu.new", "menu\n", "m\xc3\xa9nu", "a*"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(EventDelivery, PayloadTextCannotBreakOutOfTheCall) {
  // The payload is serialized as JSON inside the call, so its quotes come out escaped and
  // </script> stays inside a string; U+2028 is written as the escape sequence rather than raw, and
  // 3 becomes the callback's first argument. The optional chaining makes the call do nothing when
  // the bridge or its __callback is absent.
  const std::string script = delivery_script(3, "menu:export", json("\u2028</script>\"); alert(1); (\""));
  EXPECT_EQ(script,
            "window.__TINDREL_IPC__?.__callback?.(3,{\"event\":\"menu:export\",\"payload\":"
            "\"\\u2028</script>\\\"); alert(1); (\\\"\"})");
}

TEST(EventHubBook, SubscriptionsBelongToTheirWindow) {
  EventHub hub;
  const json args{{"event", "menu:new"}, {"target", {{"kind", "Any"}}}, {"handler", 5}};
  // subscribe takes the window label, the page number the message came from and the arguments; the
  // ids differ even across windows.
  auto first = hub.subscribe("main", 0, args);
  auto second = hub.subscribe("other", 0, args);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  // Another window cannot take away main's subscription.
  ASSERT_TRUE(hub.unsubscribe("other", {{"event", "menu:new"}, {"eventId", *first}}));
  EXPECT_EQ(hub.subscribers("menu:new").size(), 2u);
  ASSERT_TRUE(hub.unsubscribe("main", {{"event", "menu:new"}, {"eventId", *first}}));
  ASSERT_EQ(hub.subscribers("menu:new").size(), 1u);
  EXPECT_EQ(hub.subscribers("menu:new")[0].window_label, "other");
  // forget_window drops every subscription the window holds.
  hub.forget_window("other");
  EXPECT_TRUE(hub.subscribers("menu:new").empty());

  // A message from the page that has gone does not subscribe for its successor.
  const auto late = hub.subscribe("other", 0, args);
  // After forget_window, page 0 of other is no longer its current page, so the message is refused;
  // page_of answers the current page, under which subscribing works again.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "event_subscribe was refused: the page that sent it has gone");
  EXPECT_TRUE(hub.subscribe("other", hub.page_of("other"), args));
  EXPECT_EQ(hub.subscribers("menu:new").size(), 1u);
}

TEST(EventHubBook, APageHoldsABoundedNumberOfSubscriptions) {
  EventHub hub;
  const json args{{"event", "menu:new"}, {"target", {{"kind", "Any"}}}, {"handler", 5}};
  // Fills main's allowance of subscriptions_per_page, 256 going by the refusal text; the next one
  // is refused.
  for (std::size_t i = 0; i < subscriptions_per_page; ++i) ASSERT_TRUE(hub.subscribe("main", 0, args)) << i;
  const auto refused = hub.subscribe("main", 0, args);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "event_subscribe was refused: the page holds 256 subscriptions already, the most that one page may hold");
  // The bound is per page: another window can still subscribe.
  EXPECT_TRUE(hub.subscribe("other", 0, args));
  // The test takes eventId 1 to be main's first subscription; removing it frees one place.
  ASSERT_TRUE(hub.unsubscribe("main", {{"event", "menu:new"}, {"eventId", 1}}));
  EXPECT_TRUE(hub.subscribe("main", 0, args));
}

TEST(RunKey, AtLeast128BitsAndNewEachTime) {
  std::set<std::string> keys;
  for (int i = 0; i < 16; ++i) {
    // 32 bytes as lowercase hex give 64 characters, 256 bits; sixteen draws that are all distinct
    // show each call draws anew.
    const std::string key = secure_random_hex(32);
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 16u);
}

}  // namespace
}  // namespace tindrel::runtime
