// Asset lookup benchmark: time per request for the page script and the logo
// through the application URL scheme, and Brotli decompression throughput.
// Build with -DTINDREL_BENCH=ON -DCMAKE_BUILD_TYPE=Release and run by hand.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tindrel::config::AssetTable;

// Both fields are in microseconds per call. The median is the middle round's mean and the best is
// the fastest round's mean.
struct Timing {
  double median;  // microseconds per call
  double best;
};

// Median and best of several rounds; the best shows the cost on a quiet machine.
template <class F>
Timing micros_per_call(F&& call, int calls_per_round, int rounds = 9) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < calls_per_round; ++i) call();
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    samples.push_back(spent.count() / calls_per_round);
  }
  // After sorting, with the default 9 rounds, samples[4] is the median and front() is the fastest
  // round.
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.front()};
}

// find is checked before get, so a key missing from the table and an entry that fails to
// decompress print different lines.
void report(const AssetTable& table, const std::string& key) {
  const auto* entry = table.find(key);
  if (entry == nullptr) {
    std::printf("%-32s not in the table\n", key.c_str());
    return;
  }
  const auto plain = table.get(key);
  if (!plain) {
    std::printf("%-32s does not decompress\n", key.c_str());
    return;
  }
  const std::string uri = std::string(tindrel::config::app_origin) + key;
  // Each round handles about 50 MB of plain bytes, but never fewer than 20 calls. A 1,000,000 B
  // asset gets 50 calls, and a 10 MB asset gets 5, raised to 20. The inner max keeps an empty
  // asset from dividing by zero.
  const int calls = std::max(20, static_cast<int>(50'000'000 / std::max<std::size_t>(plain->size(), 1)));
  std::size_t sink = 0;
  const Timing request = micros_per_call(
      [&] {
        sink += tindrel::config::handle_scheme_request(table, uri, {}, tindrel::config::silent_log_sink()).body.size();
      },
      calls);
  const Timing get = micros_per_call([&] { sink += table.get(key)->size(); }, calls);
  const Timing find = micros_per_call([&] { sink += table.find(key) != nullptr; }, 1'000'000);
  // Bytes per microsecond are megabytes per second.
  const auto mb_per_s = [&](double us) { return static_cast<double>(plain->size()) / us; };
  std::printf("%s: plain %zu B, stored %zu B\n", key.c_str(), plain->size(), entry->compressed.size());
  std::printf("  request (scheme handler)  median %8.1f us   best %8.1f us\n", request.median, request.best);
  std::printf("  get (decompress)          median %8.1f us   best %8.1f us   %6.1f MB/s median, %6.1f MB/s best\n",
              get.median, get.best, mb_per_s(get.median), mb_per_s(get.best));
  std::printf("  hash + compare            median %8.1f ns%s\n", find.median * 1000.0, sink == 0 ? " (!)" : "");
}

}  // namespace

int main() {
  const AssetTable table = tindrel::config::embedded_asset_table();
  const auto html = table.get("/index.html");
  std::string page_script;
  if (html) {
    std::smatch match;
    const std::string text(html->begin(), html->end());
    // The page script's path comes from the first src="/assets/….js" attribute in index.html. If
    // the page is missing or has no match, page_script stays empty and its report is skipped.
    if (std::regex_search(text, match, std::regex(R"(src="(/assets/[^"]+\.js)\")"))) page_script = match[1];
  }
  std::printf("asset table: %zu entries\n", table.size());
  if (!page_script.empty()) report(table, page_script);
  report(table, "/logo.png");
  report(table, "/index.html");
  return 0;
}
