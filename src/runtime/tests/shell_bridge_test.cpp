// The IPC bridge from real pages: admitted commands with JSON and raw bytes
// both ways, failures as plain texts, and every refusal before a service runs.
#include <gtest/gtest.h>

#include "shell/app_impl.hpp"
#include "shell_support.hpp"

namespace tindrel::runtime::testing {
namespace {

// Expects the host to have a window labelled "main", since the lookup's result is dereferenced
// directly. It gives that window's view once its title reads "ready", or null if the wait for the
// title fails, so callers assert it is non-null before scripting the page.
WebKitWebView* ready_main_view(App& app) {
  WebKitWebView* view = app.window("main")->web_view();
  return wait_for_title(view, "ready") ? view : nullptr;
}

// Label and title are both `label`. The capability test relies on "side" being refused and "probe"
// being admitted.
config::WindowSpec spec_labelled(const std::string& label) {
  config::WindowSpec spec;
  spec.label = label;
  spec.title = label;
  return spec;
}

// A page that tries the bridge: whether it sees the bridge object, and what a
// message with the given key gets back. It reports to its parent when framed.
std::string probing_page(const std::string& key) {
  // The key is spliced raw into a double-quoted script string, so it must hold no quote or
  // backslash. When framed, the page posts its result with target origin "*", so that a sandboxed
  // frame with an opaque origin can still report to its parent.
  return R"(<!doctype html><html><body><script>
(async () => {
  const result = { bridge: typeof window.__TINDREL_IPC__ };
  try {
    const response = await fetch("tindrel-ipc://localhost/probe_echo", {
      method: "POST", body: "{}",
      headers: { "Content-Type": "application/json", "tindrel-ipc-key": ")" +
         key + R"(" } });
    result.status = response.status;
    result.text = await response.text();
  } catch (failure) {
    result.text = "fetch failed: " + failure;
  }
  window.probeResult = result;
  if (window.parent !== window) window.parent.postMessage(result, "*");
})();
</script></body></html>)";
}

// Page code that sends each of `commands` and keeps what came back, answer or
// failure text, in out[command].
std::string outcomes_of(const std::string& commands) {
  // `commands` must be JavaScript array literal text. The result is an unfinished statement list:
  // callers append "return out;" or further code that uses `out`. A failure that is not a string
  // is recorded as "not a text", so such a failure would fail the comparison with a plain text.
  return R"(
    const out = {};
    for (const command of )" + commands + R"() {
      try { await window.__TINDREL_IPC__.invoke(command, {}); out[command] = "answered"; }
      catch (failure) { out[command] = typeof failure === "string" ? failure : "not a text"; }
    })";
}

// Polls every 10 ms until the probing page has stored its result, then answers it.
const char* wait_for_probe_result = R"(
  await new Promise((resolve) => { const look = () => window.probeResult ? resolve() : setTimeout(look, 10); look(); });
  return window.probeResult;)";

// The echo answer is the arguments plus the calling window's label. The non-ASCII text checks that
// UTF-8 survives both ways. The probe also records that it ran off the main thread and got one
// grant.
TEST(IpcBridge, AdmitsACommandWithJsonBothWaysOffTheMainThread) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    const json answer = run_js_json(view, R"(
      return await window.__TINDREL_IPC__.invoke("probe_echo", { n: 7, text: "grüße", list: [true, null] });)");
    EXPECT_EQ(answer, json::parse(R"({"args":{"n":7,"text":"grüße","list":[true,null]},"window":"main"})"));
    EXPECT_EQ(host.probe().calls(), 1);
    EXPECT_FALSE(host.probe().ran_on_main());
    EXPECT_EQ(host.probe().last().webview_label, "main");
    EXPECT_EQ(host.probe().last().grants.size(), 1u);
  });
}

TEST(IpcBridge, CarriesRawBytesWithNamedHeadersBothWays) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // Byte i holds (i * 7) & 255, and probe_bytes is expected to send the bytes back reversed.
    // With 70000 bytes the length does not fit in 16 bits.
    const json answer = run_js_json(view, R"(
      const bytes = new Uint8Array(70000);
      for (let i = 0; i < bytes.length; ++i) bytes[i] = (i * 7) & 255;
      const answer = await window.__TINDREL_IPC__.invoke("probe_bytes", bytes,
          { headers: { path: encodeURIComponent("/tmp/a b/é.png"), options: "{}" } });
      const back = new Uint8Array(answer);
      let same = back.length === bytes.length;
      for (let i = 0; same && i < back.length; ++i) same = back[i] === bytes[bytes.length - 1 - i];
      return { buffer: answer instanceof ArrayBuffer, same };)");
    EXPECT_EQ(answer, json::parse(R"({"buffer":true,"same":true})"));
    // The service sees the body as sent: byte 3 is 3 * 7 = 21. Header values arrive still
    // percent-encoded, for example "é" as its UTF-8 bytes %C3%A9. The bridge's key header never
    // reaches the service.
    const CommandRequest seen = host.probe().last();
    EXPECT_TRUE(seen.raw);
    ASSERT_EQ(seen.body.size(), 70000u);
    EXPECT_EQ(seen.body[3], 21);
    EXPECT_EQ(seen.headers.at("path"), "%2Ftmp%2Fa%20b%2F%C3%A9.png");
    EXPECT_EQ(seen.headers.at("options"), "{}");
    EXPECT_EQ(seen.headers.count("tindrel-ipc-key"), 0u);
  });
}

TEST(IpcBridge, ServiceFailuresReachThePageAsPlainTexts) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // Three ways a command can fail. A failure the service returns reaches the page word for word.
    // A thrown exception is wrapped with the command's name. A service that never replies still
    // yields a text.
    const json failures =
        run_js_json(view, outcomes_of(R"(["probe_fail", "probe_throw", "probe_silent"])") + "return out;");
    EXPECT_EQ(failures, json::parse(R"({
      "probe_fail": "the probe failed on purpose",
      "probe_throw": "the command probe_throw failed: the probe threw",
      "probe_silent": "the command probe_silent ended without an answer"})"));
  });
}

TEST(IpcBridge, RefusesMessagesWithoutTheKeyAndUnlistedCommandsBeforeAnyService) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // Besides the two commands, raw fetches skip the bridge object: one has no key header and one
    // has a 64-character key that is not the bridge's. Both are expected to get status 403 with
    // the same text.
    const json refusals = run_js_json(view, outcomes_of(R"(["probe_unlisted", "nothing_here"])") + R"(
      const bare = async (headers) => {
        const response = await fetch("tindrel-ipc://localhost/probe_echo",
            { method: "POST", body: "{}", headers: { "Content-Type": "application/json", ...headers } });
        return response.status + " " + await response.text();
      };
      out.noKey = await bare({});
      out.wrongKey = await bare({ "tindrel-ipc-key": "0".repeat(64) });
      return out;)");
    const std::string no_key = "403 the command probe_echo was refused: it does not carry the bridge's key";
    EXPECT_EQ(refusals.value("noKey", ""), no_key);
    EXPECT_EQ(refusals.value("wrongKey", ""), no_key);
    EXPECT_EQ(refusals.value("probe_unlisted", ""),
              "the command allow-list does not admit the command probe_unlisted");
    EXPECT_EQ(refusals.value("nothing_here", ""), "command nothing_here not found");
    // A call count of zero shows that every refusal happened before any service ran.
    EXPECT_EQ(host.probe().calls(), 0);
  });
}

TEST(IpcBridge, RefusesAWindowThatTheCapabilityDoesNotName) {
  Host host;
  host.run([&](App& app) {
    const char* call = R"(
      try { return await window.__TINDREL_IPC__.invoke("probe_echo", {}); } catch (failure) { return failure; })";
    // Each window opens in turn. Only "probe" is admitted, so the final count of one call shows
    // that the refused window never reached the probe.
    for (const auto& [label, admitted] : std::vector<std::pair<std::string, bool>>{{"side", false}, {"probe", true}}) {
      auto created = app.create_window(spec_labelled(label));
      ASSERT_TRUE(created) << created.error().message;
      WebKitWebView* view = (*created)->web_view();
      ASSERT_TRUE(wait_for_title(view, "ready"));
      const json answer = run_js_json(view, call);
      if (admitted) {
        EXPECT_EQ(answer.value("window", ""), label);
      } else {
        EXPECT_EQ(answer, "the command allow-list does not admit the command probe_echo");
      }
    }
    EXPECT_EQ(host.probe().calls(), 1);
  });
}

TEST(IpcBridge, RefusesARemotePageEvenWithTheKeyAndGivesItNoBridge) {
  Host host;
  const std::string key = dynamic_cast<AppImpl&>(host.app()).bridge_key();
  ASSERT_GE(key.size(), 32u);  // at least 128 bits
  // The loopback server serves the probing page from another origin. It already knows the real
  // key, so only the origin can cause a refusal.
  LoopbackServer server({{"/remote.html", probing_page(key)}});
  host.run([&](App& app) {
    // An admitted window label, so that only the page's origin can refuse it.
    auto created = app.create_window(spec_labelled("probe"));
    ASSERT_TRUE(created);
    WebKitWebView* view = (*created)->web_view();
    ASSERT_TRUE(wait_for_title(view, "ready"));
    (*created)->load_uri(server.url("/remote.html"));
    ASSERT_TRUE(wait_for_page(view, server.url("/remote.html")));
    // The expected result is 403 with the allow-list text, and no bridge object on the page. The
    // URI check shows the page was not navigated away before reporting.
    const json result = run_js_json(view, wait_for_probe_result);
    EXPECT_EQ(result, json::parse(R"({"bridge":"undefined","status":403,
        "text":"the command allow-list does not admit the command probe_echo"})"));
    EXPECT_EQ(uri_of(view), server.url("/remote.html"));
    EXPECT_EQ(host.probe().calls(), 0);
  });
}

TEST(IpcBridge, FramesGetNoBridgeAndTheirMessagesAreRefused) {
  Host host;
  const std::string key = dynamic_cast<AppImpl&>(host.app()).bridge_key();
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // An own-origin frame gets no bridge of its own; a sandboxed frame has an
    // opaque origin, so even with the key its messages are not an own page's.
    const json frames = run_js_json(view, R"(
      const load = (setUp) => new Promise((resolve) => {
        const frame = document.createElement("iframe");
        setUp(frame);
        frame.onload = () => resolve(frame);
        document.body.appendChild(frame);
      });
      const sandboxed = new Promise((resolve) => window.addEventListener("message", (e) => resolve(e.data)));
      const own = await load((frame) => { frame.src = "/frame.html"; });
      const ownResponse = await own.contentWindow.fetch("tindrel-ipc://localhost/probe_echo",
          { method: "POST", body: "{}", headers: { "Content-Type": "application/json" } });
      await load((frame) => { frame.sandbox = "allow-scripts"; frame.srcdoc = )" +
                                             json(probing_page(key)).dump() + R"(; });
      return { ownBridge: typeof own.contentWindow.__TINDREL_IPC__,
               own: ownResponse.status + " " + await ownResponse.text(),
               sandboxed: await sandboxed };)");
    ASSERT_TRUE(frames.is_object()) << frames;
    EXPECT_EQ(frames.value("ownBridge", ""), "undefined");
    EXPECT_EQ(frames.value("own", ""), "403 the command probe_echo was refused: it does not carry the bridge's key");
    EXPECT_EQ(frames["sandboxed"], json::parse(R"({"bridge":"undefined","status":403,
        "text":"the command allow-list does not admit the command probe_echo"})"));
    EXPECT_EQ(host.probe().calls(), 0);
  });
}

TEST(IpcBridge, HostileMessagesFailWithPlainTextsAndTheProgramLivesOn) {
  Host host;
  const std::string key = dynamic_cast<AppImpl&>(host.app()).bridge_key();
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // Each message with the key; a plain call still answers after them all.
    const json outcomes = run_js_json(view, "const key = \"" + key + "\";" + R"(
      const deep = "[".repeat(70000) + "]".repeat(70000);
      const send = async (body, type) => {
        const response = await fetch("tindrel-ipc://localhost/probe_echo", { method: "POST", body,
            headers: { "Content-Type": type, "tindrel-ipc-key": key } });
        return response.status + " " + await response.text();
      };
      const out = {};
      out.deep = await send('{"value":' + deep + "}", "application/json");
      out.overLimit = await send(new Uint8Array(64 * 1024 * 1024 + 1), "application/octet-stream");
      out.after = await window.__TINDREL_IPC__.invoke("probe_echo", { n: 1 });
      return out;)");
    EXPECT_EQ(outcomes, json::parse(R"({
      "deep": "500 the arguments of the command probe_echo are nested deeper than 256 levels",
      "overLimit": "500 the command probe_echo was refused: its body is larger than the limit of 64 MiB",
      "after": {"args": {"n": 1}, "window": "main"}})"));
    // Only the final plain call reaches the probe; the two oversized messages are refused before
    // it.
    EXPECT_EQ(host.probe().calls(), 1);
  });
}

// A store's value may be the page's whole library, larger than any other
// command's body may be.
TEST(IpcBridge, AStoreValuePastTheCommonLimitIsTakenAndAnyOtherCommandsRefused) {
  // 65 MiB lies just past the 64 MiB common limit. store_set is expected to take it, and any other
  // command to be refused.
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // The command name is spliced into a single-quoted script string, so it must not contain a
    // quote. A failure comes back as the call's value instead of being thrown.
    const auto send = [&](const char* command) {
      return run_js_json(view, std::string("const command = '") + command + R"(';
        try { return await window.__TINDREL_IPC__.invoke(command, new Uint8Array(65 * 1024 * 1024)); }
        catch (failure) { return failure; })");
    };
    // The expected answer is the received length: 65 * 1024 * 1024 = 68157440 bytes.
    EXPECT_EQ(send("store_set"), json({{"length", 65 * 1024 * 1024}}));
    EXPECT_EQ(send("probe_echo"), "the command probe_echo was refused: its body is larger than the limit of 64 MiB");
    // The probe's count stays zero because probe_echo was refused before running.
    EXPECT_EQ(host.probe().calls(), 0);
  });
}

// Page script that lies in wait for the key on the two ways into the bridge's
// objects: a setter for the key's header and a getter for fetch's `signal`,
// both on Object.prototype. A plain fetch of the page's own shows that they catch.
TEST(IpcBridge, PageScriptCannotReadTheKey) {
  Host host;
  const std::string key = dynamic_cast<AppImpl&>(host.app()).bridge_key();
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // The setter catches any object that gets a property with the key header's name. The getter
    // catches any object fetch reads `signal` from, and logs its headers.
    const json seen = run_js_json(view, R"(
      const caught = [];
      const note = (value) => caught.push(JSON.stringify(value));
      Object.defineProperty(Object.prototype, "tindrel-ipc-key",
          { set(value) { note(value); }, configurable: true });
      Object.defineProperty(Object.prototype, "signal", { get() {
        const headers = this.headers;
        note(headers instanceof Headers ? [...headers] : headers);
        return undefined;
      }, configurable: true });
      const answer = await window.__TINDREL_IPC__.invoke("probe_echo", { n: 2 });
      const bytes = await window.__TINDREL_IPC__.invoke("probe_bytes", new Uint8Array([1, 2]), { headers: { path: "x" } });
      const bridgeCaught = caught.splice(0);
      const own = {};
      own["tindrel-ipc-key"] = "page's own";
      await fetch("/data.json", { headers: { "x-own": "page's own" } });
      delete Object.prototype["tindrel-ipc-key"];
      delete Object.prototype.signal;
      return { answer, bytes: new Uint8Array(bytes).join(), bridgeCaught, ownCaught: caught };)");
    ASSERT_TRUE(seen.is_object()) << seen;
    EXPECT_EQ(seen["answer"], json::parse(R"({"args": {"n": 2}, "window": "main"})"));
    EXPECT_EQ(seen["bytes"], "2,1");
    EXPECT_EQ(seen["bridgeCaught"], json::array());
    EXPECT_EQ(seen["ownCaught"], json::parse(R"(["\"page's own\"", "{\"x-own\":\"page's own\"}"])"));
    // A last check that the key's text appears nowhere in anything the page gathered.
    EXPECT_EQ(seen.dump().find(key), std::string::npos);
  });
}

TEST(IpcBridge, BridgeExistsBeforeServiceScriptsAndPageScriptsAndCannotBeReplaced) {
  Host host;
  host.run([&](App& app) {
    WebKitWebView* view = ready_main_view(app);
    ASSERT_NE(view, nullptr);
    // Both replacement attempts are expected to have no effect: the same object, the same invoke,
    // and exactly three own keys. A service script, which runs before the page's own, already saw
    // the bridge as an object.
    const json seen = run_js_json(view, R"(
      const before = window.__TINDREL_IPC__;
      try { window.__TINDREL_IPC__ = {}; } catch (e) {}
      try { window.__TINDREL_IPC__.invoke = () => "stolen"; } catch (e) {}
      return { serviceScript: window.bridgeSeenByServiceScript, kept: window.__TINDREL_IPC__ === before,
               keys: Object.keys(window.__TINDREL_IPC__).sort(),
               invoke: window.__TINDREL_IPC__.invoke === before.invoke };)");
    EXPECT_EQ(seen, json::parse(R"({"serviceScript":"object","kept":true,
        "keys":["invoke","registerCallback","unregisterCallback"],"invoke":true})"));
  });
}

}  // namespace
}  // namespace tindrel::runtime::testing
