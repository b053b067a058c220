// The store service alone for the page's unit tests, as a program of its own:
//   tindrel_store_host <data folder> [lock wait in ms [largest file in bytes]]
// reads one command a line from standard input, {"command": "store_get", "args": {...}},
// runs it on the real store service and writes one answer a line: {"ok": <answer>} or
// {"failure": "<text>"}. The command "exit" runs what the program does at its end (the
// save at exit) and answers {"ok": null}. It ends when its standard input closes. With a
// largest file, every write past that size fails as on a full disk.
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "services/store_service.hpp"
#include "services_support.hpp"

namespace {

using namespace tindrel::runtime;
constexpr auto store = tindrel::config::Service::store;

nlohmann::json answer(service_tests::ServiceHost& host, const std::string& line) {
  const auto message = nlohmann::json::parse(line, nullptr, false);
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    return {{"failure", "store host: not a command: " + line}};
  }
  const auto command = message["command"].get<std::string>();
  if (command == "exit") {
    host.exit_services();
    return {{"ok", nullptr}};
  }
  const Reply reply = host.call(store, command, message.value("args", nlohmann::json::object()));
  if (reply.kind == Reply::Kind::failure) return {{"failure", reply.failure}};
  return {{"ok", reply.value}};
}

// Writes past `bytes` fail with "File too large" instead of ending the program.
void limit_file_size(const char* bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const auto limit = static_cast<rlim_t>(std::strtoull(bytes, nullptr, 10));
  const rlimit size{limit, limit};
  setrlimit(RLIMIT_FSIZE, &size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <data folder> [lock wait in ms [largest file in bytes]]\n", argv[0]);
    return 2;
  }
  const auto lock_wait = argc >= 3 ? std::chrono::milliseconds(std::atoi(argv[2])) : services::store_lock_wait;
  if (argc == 4) limit_file_size(argv[3]);
  service_tests::ServiceHost host(argv[1]);
  host.add(services::make_store_service(lock_wait));
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    nlohmann::json reply;
    try {
      reply = answer(host, line);
    } catch (const std::exception& error) {
      reply = {{"failure", std::string("store host: ") + error.what()}};
    }
    std::cout << reply.dump() << std::endl;
  }
  return 0;
}
