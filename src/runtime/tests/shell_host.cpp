// A program on the window shell over the fixture context, for the tests that
// need a process of their own: its exit status and what it writes.
//   shell_host            runs until its window is closed
//   shell_host fail-setup a setup hook that fails
#include <cstdio>
#include <cstring>

#include "shell_support.hpp"

int main(int argc, char** argv) {
  using namespace tindrel::runtime;
  const bool fail_setup = argc > 1 && std::strcmp(argv[1], "fail-setup") == 0;
  AppBuilder builder;
  if (fail_setup) {
    builder.setup([](App&) -> Result<Done> { return tindrel::config::fail(Error{"the menu could not be built"}); });
  }
  auto built = std::move(builder).build(tindrel::runtime::testing::fixture_context());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().message.c_str());
    return 101;
  }
  return (*built)->run([](App&, RunEvent) {});
}
