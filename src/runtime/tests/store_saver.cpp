// Another program on the store's folder, for the store's tests:
//   tindrel_store_saver <data folder>         saves the library over and over until it is killed
//   tindrel_store_saver hold <folder>         holds the folder's lock, as a program stopped half way
//                                              through a save would, until its standard input closes
//   tindrel_store_saver append <data folder> <name> <rounds>
//                                              adds {"by": name, "round": n} to the library for each
//                                              round as the page does: read, change, set, save, and
//                                              again from the read when another program came between;
//                                              prints how often that happened
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace {

using namespace tindrel::runtime;
constexpr auto store = tindrel::config::Service::store;

// Says `line` on standard output at once, for the test that waits for it.
void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int failed(const Reply& reply) {
  std::fprintf(stderr, "%s\n", reply.failure.c_str());
  return 1;
}

int save_until_killed(const char* folder) {
  service_tests::ServiceHost host(folder);
  host.add(make_store_service());
  const Reply loaded = host.call(store, "store_load", {{"path", "tindrel-projects.json"}});
  if (loaded.kind != Reply::Kind::json) return 1;
  nlohmann::json projects = nlohmann::json::array();
  for (int round = 0;; ++round) {
    // The list grows and shrinks, so each save changes the file's length.
    if (projects.size() > 40) projects = nlohmann::json::array();
    projects.push_back({{"id", std::to_string(round)}, {"name", "round " + std::to_string(round)},
                        {"pixels", nlohmann::json::array({std::string(static_cast<std::size_t>(round % 997), 'p')})}});
    host.call(store, "store_set", {{"rid", loaded.value}, {"key", "tindrel:projects"}, {"value", projects}});
    const Reply saved = host.call(store, "store_save", {{"rid", loaded.value}});
    if (saved.kind != Reply::Kind::json) return failed(saved);
    if (round == 0) say("saving");
  }
}

bool changed_by_another_program(const Reply& reply) {
  return reply.kind == Reply::Kind::failure && reply.failure.starts_with("store-conflict:");
}

int append(const char* folder, const std::string& name, int rounds) {
  service_tests::ServiceHost host(folder);
  host.add(make_store_service());
  const Reply loaded = host.call(store, "store_load", {{"path", "tindrel-projects.json"}});
  if (loaded.kind != Reply::Kind::json) return 1;
  const nlohmann::json& rid = loaded.value;
  int conflicts = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each conflict means the other program saved in between: the tries are
    // bounded by its rounds.
    for (bool saved = false; !saved;) {
      const Reply got = host.call(store, "store_get", {{"rid", rid}, {"key", "tindrel:projects"}});
      if (got.kind != Reply::Kind::json) return failed(got);
      nlohmann::json projects = got.value[1] == true ? got.value[0] : nlohmann::json::array();
      projects.push_back({{"by", name}, {"round", round}});
      Reply reply = host.call(store, "store_set",
                              {{"rid", rid}, {"key", "tindrel:projects"}, {"value", projects}, {"version", got.value[2]["version"]}});
      if (reply.kind == Reply::Kind::json) reply = host.call(store, "store_save", {{"rid", rid}});
      saved = reply.kind == Reply::Kind::json;
      if (saved) continue;
      if (!changed_by_another_program(reply)) return failed(reply);
      ++conflicts;
    }
  }
  std::printf("%d\n", conflicts);
  return 0;
}

int hold_lock(const char* folder) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::perror(folder);
    return 1;
  }
  say("held");
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return save_until_killed(argv[1]);
  if (argc == 3 && std::string_view(argv[1]) == "hold") return hold_lock(argv[2]);
  if (argc == 5 && std::string_view(argv[1]) == "append") return append(argv[2], argv[3], std::atoi(argv[4]));
  std::fprintf(stderr, "usage: %s <data folder> | hold <folder> | append <data folder> <name> <rounds>\n", argv[0]);
  return 2;
}
