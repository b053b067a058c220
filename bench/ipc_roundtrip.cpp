// IPC bridge benchmark: the round trip of a small command from a page through
// the bridge to a service and back, and 1 MiB of raw bytes to a service.
// Build with -DTINDREL_BENCH=ON and run by hand under an X server:
//   scripts/with-xvfb build/src/runtime/tindrel_bench_ipc
//
// Each call starts only when the one before it has been answered, so the time
// between two arrivals at the service is one whole round trip (answer back to
// the page, next request out to the service), measured in microseconds on the
// shell's clock rather than with the page's coarse timer.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "shell_support.hpp"

namespace {

using namespace tindrel::runtime;
using tindrel::runtime::testing::run_js;

// Answers every command at once and notes when each arrived.
class StopwatchService final : public NativeService {
 public:
  tindrel::config::Service kind() const noexcept override { return tindrel::config::Service::file_access; }
  void handle(CommandRequest request, Responder respond) override {
    {
      std::lock_guard lock(mutex_);
      arrivals_.push_back(g_get_monotonic_time());
      bytes_ += request.body.size();
    }
    respond(Reply::none());
  }
  std::vector<gint64> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(arrivals_, {});
  }
  std::size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<gint64> arrivals_;
  std::size_t bytes_ = 0;
};

struct Figures {
  double median_ms = 0;
  double p95_ms = 0;
  std::size_t samples = 0;
};

Figures intervals(const std::vector<gint64>& arrivals) {
  std::vector<double> ms;
  for (std::size_t i = 1; i < arrivals.size(); ++i) ms.push_back((arrivals[i] - arrivals[i - 1]) / 1000.0);
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {};
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.size()};
}

}  // namespace

int main() {
  auto stopwatch = std::make_unique<StopwatchService>();
  StopwatchService& service = *stopwatch;
  auto built = AppBuilder().service(std::move(stopwatch)).build(tindrel::runtime::testing::fixture_context());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().message.c_str());
    return 101;
  }
  return (*built)->run([&](App& app, RunEvent event) {
    if (event != RunEvent::ready) return;
    WebKitWebView* view = app.window("main")->web_view();
    if (!tindrel::runtime::testing::wait_for_title(view, "ready")) {
      std::fprintf(stderr, "the page did not load\n");
      app.request_exit(1);
      return;
    }
    // Warm-up, then 1,000 small commands one after another (1,001 arrivals).
    run_js(view, "for (let i = 0; i < 100; ++i) await window.__TINDREL_IPC__.invoke('probe_echo', { n: i });");
    service.take();
    run_js(view, "for (let i = 0; i <= 1000; ++i) await window.__TINDREL_IPC__.invoke('probe_echo', { n: i });");
    const Figures small = intervals(service.take());

    run_js(view, R"(
      const bytes = new Uint8Array(1 << 20);
      for (let i = 0; i < bytes.length; ++i) bytes[i] = i & 255;
      for (let i = 0; i <= 30; ++i)
        await window.__TINDREL_IPC__.invoke('probe_bytes', bytes, { headers: { path: 'bench', options: '{}' } });)");
    const Figures mebibyte = intervals(service.take());

    // For comparison, the mean of a command that the shell carries out itself on
    // its main thread, once a worker has read its body, without a service.
    const std::string inline_mean = tindrel::runtime::testing::run_js_json(view, R"(
      const start = performance.now();
      for (let i = 0; i < 1000; ++i)
        await window.__TINDREL_IPC__.invoke('event_unsubscribe', { event: 'bench', eventId: 1 });
      return ((performance.now() - start) / 1000).toFixed(3);)").get<std::string>();
    const std::string service_mean = tindrel::runtime::testing::run_js_json(view, R"(
      const start = performance.now();
      for (let i = 0; i < 1000; ++i) await window.__TINDREL_IPC__.invoke('probe_echo', { n: i });
      return ((performance.now() - start) / 1000).toFixed(3);)").get<std::string>();
    service.take();

    std::printf("small command round trip: median %.3f ms, p95 %.3f ms over %zu calls\n", small.median_ms,
                small.p95_ms, small.samples);
    std::printf("1 MiB raw to a service:   median %.3f ms, p95 %.3f ms over %zu calls (%zu bytes arrived)\n",
                mebibyte.median_ms, mebibyte.p95_ms, mebibyte.samples, service.bytes());
    std::printf("mean round trip seen by the page: %s ms through a service, %s ms carried out by the shell\n",
                service_mean.c_str(), inline_mean.c_str());
    app.request_exit(0);
  });
}
