// Key-value store benchmark: a project library of about 256 MiB of JSON (as the
// page sends it) set, saved, read and changed through the store service with
// its real file. Build with -DTINDREL_BENCH=ON and run by hand (for the default
// size it needs about 8 GB of memory, 1 GB of disk and a few minutes):
//   build/src/runtime/tindrel_bench_store_large [MiB of JSON, 256 unless given]
//
// For each step it prints the time it took and the process's peak resident
// memory during it; memory the allocator keeps after a step counts towards the
// peaks of the steps after it. The library's records are 256x256 grids whose
// cells are {r,g,b,a} records or null, as the editor stores its projects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "shell/ipc_protocol.hpp"
#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace {

using namespace tindrel::runtime;
using json = nlohmann::json;
constexpr auto store = tindrel::config::Service::store;
constexpr int grid = 256;

long peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `step`, then prints its time and the peak memory while it ran.
void measure(const char* what, const std::function<std::string()>& step) {
  reset_peak();
  const auto start = std::chrono::steady_clock::now();
  const std::string outcome = step();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%-46s %8lld ms   peak %6ld MiB   %s\n", what, static_cast<long long>(ms.count()), peak_mib(),
              outcome.c_str());
  std::fflush(stdout);
}

// One project: a grid with three cells of four painted, in colours that vary.
json project(int n) {
  json pixels = json::array();
  for (int y = 0; y < grid; ++y) {
    json row = json::array();
    for (int x = 0; x < grid; ++x) {
      if ((x + y + n) % 4 == 0) {
        row.push_back(nullptr);
      } else {
        row.push_back({{"r", (x * 7 + n) % 256}, {"g", (y * 3) % 256}, {"b", (x ^ y) % 256}, {"a", 1}});
      }
    }
    pixels.push_back(std::move(row));
  }
  return {{"id", "p" + std::to_string(n)},   {"name", "Project " + std::to_string(n)},
          {"updated", 1767225600000 + n},     {"gridW", grid},
          {"gridH", grid},                    {"pixels", std::move(pixels)},
          {"overlayPaths", json::array()}};
}

std::string mib(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// Sends one command straight to the store service, which answers before it returns.
Reply call(service_tests::ServiceHost& host, CommandRequest request) {
  request.window_label = "main";
  Reply answer = Reply::fail("no answer");
  host.service(store)->handle(std::move(request), [&](Reply reply) { answer = std::move(reply); });
  return answer;
}

Reply call(service_tests::ServiceHost& host, const std::string& command, json args) {
  CommandRequest request;
  request.command = command;
  request.args = std::move(args);
  return call(host, std::move(request));
}

// The request the bridge makes of a page's body.
CommandRequest as_the_bridge_reads(const std::string& command, std::string body) {
  ipc::IncomingMessage message;
  message.body.assign(body.begin(), body.end());
  std::string{}.swap(body);
  auto request = ipc::read_request(command, std::move(message));
  if (!request) throw std::runtime_error(request.error().message);
  return std::move(request).value();
}

std::string failure_or(const Reply& reply, std::string done) {
  return reply.kind == Reply::Kind::failure ? "FAILED: " + reply.failure : std::move(done);
}

std::size_t answer_size(const Reply& reply) {
  std::size_t size = 0;
  for (const auto& piece : reply.pieces) size += piece->size();
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t target_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  service_tests::TempDir dir;
  const std::string file = dir.file("tindrel-projects.json");

  // The page's list as compact JSON text, its members in the page's order.
  std::string list;
  measure("make the library's JSON text", [&] {
    json projects = json::array();
    std::size_t size = 0;
    for (int n = 0; size < target_mib * 1024 * 1024; ++n) {
      projects.push_back(project(n));
      size += projects.back().dump().size();
    }
    list = projects.dump();
    return mib(list.size());
  });
  const auto body_of = [](const std::string& value, const json& version) {
    return R"({"rid":1,"key":"tindrel:projects","value":)" + value + R"(,"version":)" + version.dump() + "}";
  };

  CommandRequest set_request;
  measure("read the arguments as the bridge does", [&] {
    set_request = as_the_bridge_reads("store_set", body_of(list, 0));
    set_request.command = "store_set";
    return std::to_string(set_request.large_args.size()) + " argument kept as text";
  });

  // This program's store, let go before the next one opens the file.
  {
    service_tests::ServiceHost host(dir.path());
    host.add(make_store_service());
    const json rid = call(host, "store_load", {{"path", "tindrel-projects.json"}}).value;
    set_request.args["rid"] = rid;

    json version;
    measure("store_set (first)", [&] {
      const Reply set = call(host, std::move(set_request));
      if (set.kind == Reply::Kind::json) version = set.value["version"];
      return failure_or(set, "");
    });
    measure("store_save", [&] {
      const Reply saved = call(host, "store_save", {{"rid", rid}});
      GStatBuf info{};
      g_stat(file.c_str(), &info);
      return failure_or(saved, "file " + mib(static_cast<std::size_t>(info.st_size)));
    });

    measure("store_get", [&] {
      const Reply got = call(host, "store_get", {{"rid", rid}, {"key", "tindrel:projects"}});
      // The page's next list is this one, parsed and written out again: the same text.
      if (got.kind == Reply::Kind::json_text) list = *got.pieces[1];
      return failure_or(got, mib(answer_size(got)) + " answered");
    });
    measure("store_get of a version held", [&] {
      const Reply got = call(host, "store_get", {{"rid", rid}, {"key", "tindrel:projects"}, {"known", version}});
      return failure_or(got, std::to_string(answer_size(got)) + " bytes answered");
    });

    // The page's change: one project renamed, the whole list set and saved.
    // It sends the projects it read as it read them and only the renamed one anew.
    const std::size_t name = list.find("\"Project 0\"");
    list.replace(name, 11, "\"Renamed\"");
    measure("store_set (one project changed)", [&] {
      CommandRequest request = as_the_bridge_reads("store_set", body_of(list, version));
      request.args["rid"] = rid;
      return failure_or(call(host, std::move(request)), "");
    });
    measure("store_save", [&] { return failure_or(call(host, "store_save", {{"rid", rid}}), ""); });
  }

  // Another program's store on the same file: it reads the whole file.
  service_tests::ServiceHost other(dir.path());
  other.add(make_store_service());
  json other_rid;
  measure("store_load in another program", [&] {
    const Reply loaded = call(other, "store_load", {{"path", "tindrel-projects.json"}});
    other_rid = loaded.value;
    return failure_or(loaded, "");
  });
  measure("store_get there", [&] {
    const Reply got = call(other, "store_get", {{"rid", other_rid}, {"key", "tindrel:projects"}});
    return failure_or(got, "");
  });
  return 0;
}
