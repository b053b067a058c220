// Events from the shell to pages and to its own listeners.
#include <gtest/gtest.h>

#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

// Subscribes the page to `event` as the page's event module does; the page
// keeps what it hears in window.heard[event].
std::string subscribe_script(const std::string& event) {
  // The event name enters through json dump, so it lands in the script as a quoted JS string
  // literal whatever it holds. The answer carries the two ids a caller needs to unsubscribe: the
  // callback's id for unregisterCallback and the shell's subscription id for event_unsubscribe.
  // Each call resets window.heard for that event to an empty list.
  return R"(
    const ipc = window.__TINDREL_IPC__;
    window.heard = window.heard || {};
    window.heard[)" + json(event).dump() + R"(] = [];
    const handler = ipc.registerCallback((message) => window.heard[message.event].push(message));
    const id = await ipc.invoke("event_subscribe", { event: )" + json(event).dump() + R"(, target: { kind: "Any" }, handler });
    return { handler, id };)";
}

json heard(WebKitWebView* view, const std::string& event) {
  return run_js_json(view, "return window.heard[" + json(event).dump() + "];");
}

// Polls the page until exactly count deliveries are recorded; a list that has grown past count
// never matches, so run_until then answers false.
bool wait_heard_count(WebKitWebView* view, const std::string& event, std::size_t count) {
  return run_until([&] { return heard(view, event).size() == count; });
}

TEST(Events, SubscribedEmittedReceivedWithPayloadThenUnsubscribed) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    std::vector<std::pair<std::string, json>> shell_heard;
    app.listen("menu:export", [&](std::string_view event, const json& payload) {
      shell_heard.emplace_back(std::string(event), payload);
    });

    const json export_sub = run_js_json(view, subscribe_script("menu:export"));
    // test/sentinel_1 is emitted after the others and waited for; the test relies on its arrival
    // meaning the earlier emissions have been handled, so the export list can then be checked as
    // final.
    const json sentinel_sub = run_js_json(view, subscribe_script("test/sentinel_1"));
    ASSERT_TRUE(export_sub["id"].is_number()) << export_sub;
    ASSERT_TRUE(sentinel_sub["id"].is_number()) << sentinel_sub;
    EXPECT_NE(export_sub["id"], sentinel_sub["id"]);

    ASSERT_TRUE(app.emit("menu:export", "png"));
    // An event nobody listens to still counts as a successful emission.
    ASSERT_TRUE(app.emit("menu:unheard", nullptr));
    ASSERT_TRUE(app.emit("test/sentinel_1", json{{"n", 1}}));
    ASSERT_TRUE(wait_heard_count(view, "test/sentinel_1", 1));
    EXPECT_EQ(heard(view, "menu:export"), json::parse(R"([{"event":"menu:export","payload":"png"}])"));
    EXPECT_EQ(heard(view, "test/sentinel_1"), json::parse(R"([{"event":"test/sentinel_1","payload":{"n":1}}])"));
    // Pages first, then the shell's own listeners.
    ASSERT_EQ(shell_heard.size(), 1u);
    EXPECT_EQ(shell_heard[0].first, "menu:export");
    EXPECT_EQ(shell_heard[0].second, "png");

    // Unsubscribed as the event module does: the callback first, then the shell.
    run_js(view, "window.__TINDREL_IPC__.unregisterCallback(" + export_sub["handler"].dump() + "); " +
                     "await window.__TINDREL_IPC__.invoke('event_unsubscribe', { event: 'menu:export', eventId: " +
                     export_sub["id"].dump() + " });");
    // After unsubscribing, jpg still reaches the shell's own listener, whose count becomes 2, but
    // not the page, whose export list keeps its single png entry; the second sentinel again marks
    // when to look.
    ASSERT_TRUE(app.emit("menu:export", "jpg"));
    ASSERT_TRUE(app.emit("test/sentinel_1", json{{"n", 2}}));
    ASSERT_TRUE(wait_heard_count(view, "test/sentinel_1", 2));
    EXPECT_EQ(heard(view, "menu:export").size(), 1u);
    EXPECT_EQ(shell_heard.size(), 2u);
  });
}

TEST(Events, EmittedFromAWorkerThreadArriveOnThePage) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    run_js(view, subscribe_script("menu:zoom_in"));
    bool emitted = false;
    // emitted is read only after join, so the worker's write is finished; the page's delivery is
    // then awaited through run_until.
    std::thread worker([&] { emitted = static_cast<bool>(app.emit("menu:zoom_in", nullptr)); });
    worker.join();
    EXPECT_TRUE(emitted);
    EXPECT_TRUE(wait_heard_count(view, "menu:zoom_in", 1));
  });
}

TEST(Events, BadNamesAndTargetsAreFailuresWithTexts) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    // Empty, a space, a dot and a non-ASCII letter are each refused; only a fragment of the
    // message is checked, the same wording the page gets for a bad name below.
    for (const std::string bad : {"", "menu zoom", "menu.zoom", "ménu"}) {
      auto emitted = app.emit(bad, nullptr);
      ASSERT_FALSE(emitted) << bad;
      EXPECT_NE(emitted.error().message.find("letters, digits"), std::string::npos);
    }
    // Each case gets one thing wrong: the name, a target other than Any, and a missing handler.
    // The typeof check confirms each rejection arrives as a plain string rather than an Error
    // object.
    const json failures = run_js_json(view, R"(
      const ipc = window.__TINDREL_IPC__;
      const out = [];
      for (const args of [{ event: "menu zoom", target: { kind: "Any" }, handler: 1 },
                          { event: "menu:zoom", target: { kind: "Window", label: "main" }, handler: 1 },
                          { event: "menu:zoom", target: { kind: "Any" } }]) {
        try { await ipc.invoke("event_subscribe", args); out.push("answered"); }
        catch (failure) { out.push(typeof failure === "string" ? failure : "not a text"); }
      }
      return out;)");
    EXPECT_EQ(failures, json::parse(R"([
      "event_subscribe needs `event`, a name of letters, digits, \"-\", \"/\", \":\" and \"_\"",
      "event_subscribe takes only the target of kind Any",
      "event_subscribe needs `handler`, a whole number"])"));
  });
}

TEST(Events, AnEmissionToAnUnregisteredCallbackIsDroppedSilently) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    // Handler 4242 was never registered with registerCallback, so the emission finds no callback;
    // window error events are counted to confirm that this raises no error in the page.
    run_js(view, R"(
      window.pageErrors = 0;
      window.addEventListener("error", () => { window.pageErrors += 1; });
      await window.__TINDREL_IPC__.invoke("event_subscribe", { event: "menu:undo", target: { kind: "Any" }, handler: 4242 });)");
    run_js(view, subscribe_script("test/sentinel_2"));
    ASSERT_TRUE(app.emit("menu:undo", nullptr));
    ASSERT_TRUE(app.emit("test/sentinel_2", nullptr));
    ASSERT_TRUE(wait_heard_count(view, "test/sentinel_2", 1));
    EXPECT_EQ(run_js_json(view, "return window.pageErrors;"), 0);
  });
}

}  // namespace
}  // namespace tindrel::runtime::testing
