// Saves a store over and over until it is killed: the crash test's victim.
// Usage: tindrel_store_saver <data folder>
#include <cstdio>
#include <string>

#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

int main(int argc, char** argv) {
  using namespace tindrel::runtime;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  service_tests::ServiceHost host(argv[1]);
  host.add(make_store_service());
  const Reply loaded = host.call(tindrel::config::Service::store, "store_load", {{"path", "tindrel-projects.json"}});
  if (loaded.kind != Reply::Kind::json) return 1;
  nlohmann::json projects = nlohmann::json::array();
  for (int round = 0;; ++round) {
    // The list grows and shrinks, so each save changes the file's length.
    if (projects.size() > 40) projects = nlohmann::json::array();
    projects.push_back({{"id", std::to_string(round)}, {"name", "round " + std::to_string(round)},
                        {"pixels", nlohmann::json::array({std::string(static_cast<std::size_t>(round % 997), 'p')})}});
    host.call(tindrel::config::Service::store, "store_set",
              {{"rid", loaded.value}, {"key", "tindrel:projects"}, {"value", projects}});
    const Reply saved = host.call(tindrel::config::Service::store, "store_save", {{"rid", loaded.value}});
    if (saved.kind != Reply::Kind::json) {
      std::fprintf(stderr, "%s\n", saved.failure.c_str());
      return 1;
    }
    if (round == 0) std::printf("saving\n"), std::fflush(stdout);
  }
}
