// IPC bridge benchmark: messages with very large bodies, and how long each
// holds up the shell's main loop. Build with -DTINDREL_BENCH=ON and run by hand
// under an X server (it needs about 3 GB of memory):
//   scripts/with-xvfb build/src/runtime/tindrel_bench_ipc_body
//
// For each message it prints the time until the page has its answer, the
// longest gap between two turns of the main loop meanwhile (a 1 ms timer
// counts them), and the shell process's peak resident memory during it.
#include <cstdio>
#include <fstream>
#include <string>

#include "shell/app_impl.hpp"
#include "shell_support.hpp"

namespace {

using namespace tindrel::runtime;
using tindrel::runtime::testing::run_js_json;

// Answers every command at once.
class NullService final : public NativeService {
 public:
  tindrel::config::Service kind() const noexcept override { return tindrel::config::Service::file_access; }
  void handle(CommandRequest, Responder respond) override { respond(Reply::none()); }
};

// The longest wait between two turns of the main loop while it runs.
class LoopWatch {
 public:
  LoopWatch() : last_(g_get_monotonic_time()) { source_ = g_timeout_add(1, tick, this); }
  ~LoopWatch() { g_source_remove(source_); }
  double longest_ms() const { return static_cast<double>(longest_) / 1000.0; }

 private:
  static gboolean tick(gpointer self) {
    auto* watch = static_cast<LoopWatch*>(self);
    const gint64 now = g_get_monotonic_time();
    watch->longest_ = std::max(watch->longest_, now - watch->last_);
    watch->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  gint64 last_;
  gint64 longest_ = 0;
  guint source_ = 0;
};

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Page code that sends `body_expression` to probe_echo with the given headers
// and answers the status, the start of the answer text and the page's time.
std::string sending(const std::string& body_expression, const std::string& headers) {
  return "const body = " + body_expression + R"(;
    const start = performance.now();
    const response = await fetch("tindrel-ipc://localhost/probe_echo", { method: "POST", body, headers: )" +
         headers + R"( });
    const text = await response.text();
    return { status: response.status, text: text.slice(0, 80), ms: Math.round(performance.now() - start) };)";
}

void measure(WebKitWebView* view, const char* what, const std::string& script) {
  reset_peak();
  nlohmann::json outcome;
  double longest = 0;
  {
    LoopWatch watch;
    outcome = run_js_json(view, script);
    longest = watch.longest_ms();
  }
  std::printf("%-44s answered in %6s ms, main loop held up at most %7.1f ms, peak %5ld MiB: %s %s\n", what,
              outcome.value("ms", nlohmann::json()).dump().c_str(), longest, peak_kib() / 1024,
              outcome.value("status", nlohmann::json()).dump().c_str(),
              outcome.value("text", std::string()).c_str());
}

}  // namespace

int main() {
  auto built = AppBuilder().service(std::make_unique<NullService>()).build(tindrel::runtime::testing::fixture_context());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().message.c_str());
    return 101;
  }
  const std::string key = dynamic_cast<AppImpl&>((*built)->app()).bridge_key();
  const std::string json_headers = R"({ "Content-Type": "application/json", "tindrel-ipc-key": ")" + key + "\" }";
  return (*built)->run([&](App& app, RunEvent event) {
    if (event != RunEvent::ready) return;
    WebKitWebView* view = app.window("main")->web_view();
    if (!tindrel::runtime::testing::wait_for_title(view, "ready")) {
      std::fprintf(stderr, "the page did not load\n");
      app.request_exit(1);
      return;
    }
    measure(view, "1 GiB of bytes without the key", sending("new Uint8Array(1 << 30)", "{}"));
    measure(view, "500 MiB JSON text with the key",
            sending(R"('{"value":"' + "x".repeat(500 * 1024 * 1024) + '"}')", json_headers));
    measure(view, "60 MiB JSON text with the key",
            sending(R"('{"value":"' + "x".repeat(60 * 1024 * 1024) + '"}')", json_headers));
    app.request_exit(0);
  });
}
