// IPC flood: the program as main assembles it, on the real page, while the page
// sends 50,000 commands without waiting for any (store_get and store_set, some
// with larger values, and event subscriptions) and the window is closed once a
// tenth of them have settled, by its close button or by SIGTERM. Build with -DTINDREL_BENCH=ON; one
// run, under an X server and with data folders of its own:
//   XDG_DATA_HOME=$(mktemp -d) scripts/with-xvfb build/src/main/tindrel_bench_ipc_flood [close|term] [count]
// It prints how many commands had an answer or a failure before the close, and
// ends with the program's own exit status. bench/ipc-flood-runs.sh repeats it
// on two busy cores and counts the runs that crashed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program.hpp"
#include "shell_support.hpp"

namespace {

using tindrel::runtime::App;
using tindrel::runtime::testing::run_js_json;
using tindrel::runtime::testing::run_until;

// Sends `count` commands without waiting for any; counts answers and failures
// as they come.
std::string flood(int count) {
  return R"(
    const ipc = window.__TINDREL_IPC__;
    globalThis.floodAnswered = 0;
    globalThis.floodFailed = 0;
    const rid = await ipc.invoke("store_load", { path: "flood-bench.json" });
    const large = "w".repeat(64 * 1024);
    const sends = [
      (i) => ipc.invoke("store_get", { rid, key: "k" + (i % 97) }),
      (i) => ipc.invoke("store_set", { rid, key: "k" + (i % 97), value: { i } }),
      (i) => ipc.invoke("store_set", { rid, key: "large" + (i % 7), value: large }),
      (i) => ipc.invoke("event_subscribe", { event: "menu:new", target: { kind: "Any" }, handler: i })
          .then((id) => ipc.invoke("event_unsubscribe", { event: "menu:new", eventId: id })),
      (i) => ipc.invoke("store_get", { rid, key: "large" + (i % 7) }),
    ];
    const count = )" + std::to_string(count) + R"(;
    // In batches, with a turn of the page's loop between them, so that the
    // bench can tell when to close while the rest are still being sent.
    for (let i = 0; i < count; ++i) {
      const kind = i % 10 === 0 ? 2 : i % 10 === 5 ? 3 : i % 10 === 7 ? 4 : i % 2;
      sends[kind](i).then(() => { globalThis.floodAnswered += 1; }, () => { globalThis.floodFailed += 1; });
      if (i % 1000 === 999) await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return true;)";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tindrel;
  const bool by_signal = argc > 1 && std::strcmp(argv[1], "term") == 0;
  const int count = argc > 2 ? std::atoi(argv[2]) : 50000;
  auto built = shell::program_builder().build(config::build_app_context(config::embedded_asset_table()));
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().message.c_str());
    return 101;
  }
  return built.value()->run([&](App& app, runtime::RunEvent event) {
    if (event != runtime::RunEvent::ready) return;
    WebKitWebView* view = app.window("main")->web_view();
    const auto settled = [&] {
      const nlohmann::json seen = run_js_json(view, "return (globalThis.floodAnswered ?? 0) + (globalThis.floodFailed ?? 0);");
      return seen.is_number() ? seen.get<int>() : 0;
    };
    if (!run_until([&] { return run_js_json(view, "return typeof globalThis.tindrelLibraryCloseCheck;") == "function"; })) {
      std::fprintf(stderr, "the page did not start\n");
      app.request_exit(2);
      return;
    }
    // Sending them all takes the page a while: its answer is not waited for.
    const std::string script = "(async () => {" + flood(count) + "})();";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    int before_close = 0;
    if (!run_until([&] { return (before_close = settled()) >= count / 10; }, 300 * G_USEC_PER_SEC)) {
      std::fprintf(stderr, "the flood did not get under way\n");
      app.request_exit(2);
      return;
    }
    std::printf("%d of %d commands settled before the close (%s)\n", before_close, count,
                by_signal ? "SIGTERM" : "close button");
    std::fflush(stdout);
    if (by_signal) {
      std::raise(SIGTERM);
    } else {
      gtk_window_close(app.window("main")->gtk_window());
    }
    // The run ends with the close; anything more the bench sees would be a hang.
    run_until([&] { return app.window("main") == nullptr; }, 120 * G_USEC_PER_SEC);
  });
}
